#include "DecimalText.h"

namespace kestrum::state
{
double readDecimalText (const juce::String& text)
{
    // Only the number at the front counts, as the framework reads it: its exponent alone is
    // looked at, never the rest of the text (replacing every long exponent in place moved the
    // text behind it each time, and a value made of exponents took seconds).
    const auto start = text.getCharPointer().findEndOfWhitespace();
    auto p = start;
    if (*p == '-' || *p == '+')
        ++p;
    for (bool point = false; p.isDigit() || (*p == '.' && ! point); ++p)
        point = point || *p == '.';
    if (*p != 'e' && *p != 'E')
        return text.getDoubleValue();
    ++p;
    if (*p == '-' || *p == '+')
        ++p;
    while (*p == '0') // leading zeros add nothing to the count, as the framework reads them
        ++p;

    const auto digits = p;
    int count = 0;
    while (p.isDigit() && count <= 4)
    {
        ++p;
        ++count;
    }
    if (count <= 4)
        return text.getDoubleValue();
    return (juce::String (start, digits) + "9999").getDoubleValue();
}
} // namespace kestrum::state
