/*
 * Turns a zero-terminated system string into a String only when its bytes pass the UTF-8 check,
 * and returns nothing otherwise.
 */
#include "SystemText.h"

#include "common/SafeXmlParsing.h"

#include <cstring>

namespace kestrum::platform
{
std::optional<juce::String> checkedSystemText (const char* text)
{
    if (text == nullptr || ! state::isWellFormedUTF8 (text))
        return std::nullopt;
    return juce::String::fromUTF8 (text, (int) std::strlen (text));
}
} // namespace kestrum::platform
