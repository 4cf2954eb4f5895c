// The standalone application, started as the program starts, that shows its window and renders it
// to PNG files in the folder given as argument 1: the window, the window with the settings card
// opened from the banner's SETTINGS button, the card with the keys on its first list, with a
// message dialog over the card, a "Settings
// reset" message with a long path, and the File menu
// the hidden FILE button opens. Then it writes
// "rendered" to $HOME/window-result and waits to be told to quit (SIGTERM, as the program would be).
#include "Standalone/OrvStandaloneApplication.h"
#include "Standalone/StandaloneContent.h"

namespace
{
using namespace juce;
using juce::kestrum_standalone::OrvStandaloneApplication;
using juce::kestrum_standalone::StandaloneContent;

class WindowDriver final : public OrvStandaloneApplication, private Timer
{
public:
    void initialise (const String& commandLine) override
    {
        OrvStandaloneApplication::initialise (commandLine);
        outFolder = File::getCurrentWorkingDirectory().getChildFile (commandLine.unquoted().trim());
        outFolder.createDirectory();
        startTimer (100);
    }

private:
    static File home() { return File::getSpecialLocation (File::userHomeDirectory); }

    StandaloneContent* findContent()
    {
        for (int i = 0; i < Desktop::getInstance().getNumComponents(); ++i)
            if (auto* w = dynamic_cast<DocumentWindow*> (Desktop::getInstance().getComponent (i)))
                if (auto* c = dynamic_cast<StandaloneContent*> (w->getContentComponent()))
                    return c;
        return nullptr;
    }

    bool save (Component& c, const String& name)
    {
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        const auto file = outFolder.getChildFile (name);
        file.deleteFile();
        FileOutputStream out (file);
        return out.openedOk() && PNGImageFormat().writeImageToStream (image, out);
    }

    void finish (const String& outcome)
    {
        stopTimer();
        home().getChildFile ("window-result").replaceWithText (outcome);
    }

    void timerCallback() override
    {
        ++ticks;
        auto* content = findContent();
        if (content == nullptr || ! content->isShowing())
        {
            if (ticks > 150)
                finish ("no window");
            return;
        }

        switch (step++)
        {
            case 0:
                if (! save (*content, "window.png"))
                    return finish ("cannot write window.png");
                content->getBanner().getSettingsButton().triggerClick();
                return;
            case 1:
                if (content->getSettingsHost() == nullptr && ++waits < 20)
                {
                    --step;  // the click arrives through the message loop
                    return;
                }
                if (content->getSettingsHost() == nullptr)
                    return finish ("SETTINGS opened no card (button "
                                   + String (content->getBanner().getSettingsButton().isEnabled() ? "enabled" : "disabled")
                                   + (content->getBanner().getSettingsButton().onClick ? ", wired)" : ", not wired)"));
                save (*content, "window-settings.png");
                // A Tab from the card: the keys sit on its first list, which shows them.
                content->getSettingsHost()->keyPressed (KeyPress (KeyPress::tabKey));
                save (*content, "window-settings-focus.png");
                content->getSettingsHost()->grabKeyboardFocus();
                content->showMessageDialog ("Recording error",
                                            "The recordings folder cannot be written. Choose another folder and try again.");
                return;
            case 2:
                save (*content, "window-settings-message.png");
                content->getMessageDialog()->getOkButton().triggerClick();
                return;
            case 3:
                // As a start that found the settings unreadable shows it, with a long folder path.
                content->showMessageDialog ("Settings reset",
                                            "Kestrum could not read its settings file and started with default settings.\n\n"
                                            "The old file was kept as Kestrum.settings.damaged in "
                                            "/home/someone-with-a-long-name/.config/a/rather/deep/folder/of/settings/for/Kestrum.");
                return;
            case 4:
                save (*content, "window-settings-reset.png");
                content->getMessageDialog()->getOkButton().triggerClick();
                content->closeSettings();
                content->getBanner().getFileButton().triggerClick();
                return;
            case 5:
            {
                Component* menu = nullptr;
                for (auto* child : content->getChildren())
                    if (child != content->getEditor() && child != &content->getBanner() && child->isShowing())
                        menu = child;
                if (menu == nullptr && ++waits < 40)
                {
                    --step;
                    return;
                }
                if (menu == nullptr)
                    return finish ("the File menu did not open inside the window");
                save (*content, "window-file-menu.png");
                PopupMenu::dismissAllActiveMenus();
                return finish ("rendered " + String (content->getWidth()) + "x" + String (content->getHeight()));
            }
            default:
                return;
        }
    }

    File outFolder;
    int step = 0, ticks = 0, waits = 0;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new WindowDriver(); }

JUCE_MAIN_FUNCTION_DEFINITION
