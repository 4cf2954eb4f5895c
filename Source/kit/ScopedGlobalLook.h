#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Makes one shared Orvane::presets::OrvGlobalLNF the default look-and-feel while any instance is
// alive (editors of several plug-in instances and the standalone window share it), and puts the
// previous default back when the last one goes. JUCE asks only the default look-and-feel for
// typefaces, so this is what brings every text without a typeface of its own into the embedded
// fonts. Create it before the components it should affect and before they draw any text (JUCE
// keeps laid-out text by font name, whatever typeface drew it); message thread only.
class ScopedGlobalLook
{
public:
    ScopedGlobalLook();
    ~ScopedGlobalLook();

    static bool isActive() noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE (ScopedGlobalLook)
};
