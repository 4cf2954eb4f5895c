/*
 * A single shared instance, made on first use, for every hot spot.
 */
#include "NoDrawLookAndFeel.h"

NoDrawLookAndFeel& NoDrawLookAndFeel::instance()
{
    static NoDrawLookAndFeel look;
    return look;
}
