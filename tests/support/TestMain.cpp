/*
 * Hands argc and argv to runAllTests; its result becomes the exit status.
 */
#include "TestMain.h"

int main (int argc, char** argv)
{
    return kestrum::test::runAllTests (argc, argv);
}
