#include "DecimalText.h"

#include <string>

namespace kestrum::state
{
double readDecimalText (const juce::String& text)
{
    auto bytes = text.toStdString();
    const auto isDigit = [&bytes] (size_t i) { return i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; };
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] != 'e' && bytes[i] != 'E')
            continue;
        auto first = i + 1;
        if (first < bytes.size() && (bytes[first] == '+' || bytes[first] == '-'))
            ++first;
        // Leading zeros add nothing to the count, as the framework reads them.
        while (first < bytes.size() && bytes[first] == '0')
            ++first;
        auto end = first;
        while (isDigit (end))
            ++end;
        if (end - first > 4)
            bytes.replace (first, end - first, "9999");
    }
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size()).getDoubleValue();
}
} // namespace kestrum::state
