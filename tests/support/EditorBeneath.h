#pragma once

#include "editor/KestrumAmpAudioProcessorEditor.h"
#include "pages/AmpView.h"
#include "processor/KestrumAmpAudioProcessor.h"
#include "tuner/TunerComponent.h"

#include <vector>

namespace kestrum::test
{
// What a key reaching the editor beneath a dialog could change: any parameter (the channel
// among them), the page, the tuner and the amp page's advanced card.
struct EditorBeneath
{
    std::vector<float> parameters;
    int page = -1;
    bool tunerOpen = false, advancedCardShown = false;

    static EditorBeneath of (KestrumAmpAudioProcessorEditor& editor)
    {
        EditorBeneath seen;
        for (auto* p : editor.processor.getParameters())
            seen.parameters.push_back (p->getValue());
        seen.page = editor.currentTab;
        seen.tunerOpen = editor.tunerOverlay != nullptr;
        seen.advancedCardShown = editor.getAmpPage().getCard().isVisible();
        return seen;
    }

    bool operator== (const EditorBeneath& other) const
    {
        return parameters == other.parameters && page == other.page && tunerOpen == other.tunerOpen
               && advancedCardShown == other.advancedCardShown;
    }
};
} // namespace kestrum::test
