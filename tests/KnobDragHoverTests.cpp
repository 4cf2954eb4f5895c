#include "kit/UiAnimations.h"
#include "pages/CabView.h"
#include "support/EditorRig.h"

#include <gtest/gtest.h>

namespace
{
juce::StringArray labelTexts (juce::Component& parent)
{
    juce::StringArray texts;
    for (auto* child : parent.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            texts.add (label->getText());
    return texts;
}
} // namespace

// A dragged knob keeps its highlight when the pointer wanders off it, and lets go at the drag's
// end; its value label, which hooks the same drag callbacks, still shows the value meanwhile.
TEST (KnobDragHover, MasterAndCabinetKnobsHoldTheirHighlightWhileDragged)
{
    kestrum::test::EditorRig rig;
    rig.processor.stateWasSet = true;
    auto& editor = rig.open();
    auto& cab = editor.getCabPage();
    const struct { InteractiveSlider* knob; const char* name; } cases[] = {
        { &editor.getInputKnob(), "input" },
        { &cab.getKnob (0), "cab 1 volume" },
        { &cab.getKnob (1), "cab 1 delay" },
        { &cab.getKnob (2), "cab 2 volume" },
        { &cab.getKnob (3), "cab 2 delay" },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.knob->onDragStart && c.knob->onDragEnd) << c.name;
        auto& parent = *c.knob->getParentComponent();
        const auto captions = labelTexts (parent);

        c.knob->onDragStart();
        const auto* entry = findHoverEntry (c.knob);
        ASSERT_NE (entry, nullptr) << c.name;
        EXPECT_TRUE (entry->forced) << c.name;
        EXPECT_NE (labelTexts (parent), captions) << c.name << ": the value label shows the value";

        c.knob->onDragEnd();
        EXPECT_FALSE (findHoverEntry (c.knob)->forced) << c.name << ": the pointer is not over it";
    }
}
