/*
 * Measures how many bytes the framework's XML writer makes of a text node by writing it into a
 * stream that only counts.
 */
#include "XmlWrittenSize.h"

namespace kestrum::state
{
namespace
{
// Counts what is written to it, keeping nothing.
class ByteCounter final : public juce::OutputStream
{
public:
    void flush() override {}
    // Refusing to seek keeps the position equal to the bytes written so far.
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return count; }
    bool write (const void*, size_t numBytes) override
    {
        count += (juce::int64) numBytes;
        return true;
    }

private:
    juce::int64 count = 0;
};
} // namespace

juce::int64 writtenXmlTextBytes (const juce::String& text)
{
    ByteCounter counter;
    const std::unique_ptr<juce::XmlElement> element (juce::XmlElement::createTextElement (text));
    // Single line and no header, so only the escaped text is counted, without a declaration or
    // line breaks.
    element->writeTo (counter, juce::XmlElement::TextFormat().singleLine().withoutHeader());
    return counter.getPosition();
}
} // namespace kestrum::state
