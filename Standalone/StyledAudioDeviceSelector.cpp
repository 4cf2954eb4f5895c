/*
 * Builds the audio settings panel over an AudioDeviceManager: combo boxes, two scrolling grids of
 * channel toggles, a test button and an input meter. Every user choice goes to
 * AudioDeviceSelectorHandlers, and the panel only reads the resulting state back in refreshAll.
 * refreshAll runs with both its own and the handlers' updating flags set, so the onChange
 * callbacks are ignored while it refills the boxes. Manager broadcasts are dropped while the
 * handlers are applying, or when deviceStateSignature still equals the text recorded at the end of
 * the last refresh.
 */
#include "StyledAudioDeviceSelector.h"

#include "kit/EmbeddedFonts.h"

namespace juce::kestrum_standalone
{
StandaloneInputLevelMeter::StandaloneInputLevelMeter (AudioDeviceManager& manager)
    : deviceManager (manager), levelGetter (manager.getInputLevelGetter())
{
    // Clicks pass through the meter to whatever lies beneath it.
    setInterceptsMouseClicks (false, false);
    // Polls the level every 50 ms, 20 times a second.
    startTimer (50);
}

void StandaloneInputLevelMeter::timerCallback()
{
    // While hidden, the level is zeroed without a repaint, so the meter starts empty when it shows
    // again.
    if (! isShowing())
    {
        level = 0.0f;
        return;
    }

    // The level getter moves only while blocks arrive and otherwise keeps its last reading.
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr || ! device->isPlaying())
    {
        // Repaints only on the change to zero, not on every tick while stopped.
        if (level != 0.0f)
        {
            level = 0.0f;
            repaint();
        }
        return;
    }
    const auto current = (float) levelGetter->getCurrentLevel();
    // Changes of 0.005 or less are ignored, so a steady signal costs no repaint each tick.
    if (std::abs (current - level) > 0.005f)
    {
        level = current;
        repaint();
    }
}

void StandaloneInputLevelMeter::paint (Graphics& g)
{
    // Cube root as exp(log(x) / 3): a level of 0.001 draws as 0.1, and the floor of 0.00001 keeps
    // log finite at silence, drawing about 0.0215.
    getLookAndFeel().drawLevelMeter (g, getWidth(), getHeight(),
                                     std::exp (std::log (jmax (level, 0.00001f)) / 3.0f));
}

// ------------------------------------------------------------------------------------------------
StyledAudioDeviceSelector::ChannelGridContent::ChannelGridContent (LookAndFeel* lf, bool input,
                                                                   std::function<void (int, bool)> toggled)
    : look (lf), isInput (input), onChannelToggled (std::move (toggled))
{
}

// Toggles are only added or removed at the end, so a device with the same channel count keeps its
// buttons and only relabels them.
void StyledAudioDeviceSelector::ChannelGridContent::setChannelNames (const StringArray& names)
{
    while (toggles.size() > names.size())
        toggles.removeLast();

    while (toggles.size() < names.size())
    {
        auto* toggle = toggles.add (new ToggleButton());
        toggle->setLookAndFeel (look);
        // The state always comes from the device setup, never from the click itself.
        toggle->setClickingTogglesState (false);
        toggle->setWantsKeyboardFocus (false);  // shows no focus: the pointer's only
        attachHoverAnimator (*toggle);
        // The index is read from the button's properties at click time; the loop below sets it for
        // every toggle on each call.
        toggle->onClick = [this, toggle]
        {
            if (onChannelToggled)
                onChannelToggled ((int) toggle->getProperties().getWithDefault ("channelIndex", 0), isInput);
        };
        addAndMakeVisible (toggle);
    }

    for (int i = 0; i < toggles.size(); ++i)
    {
        toggles[i]->setButtonText (names[i]);
        toggles[i]->getProperties().set ("channelIndex", i);
        toggles[i]->setVisible (true);
    }

    // Two columns: 5 channels make 3 rows and a height of 3 * 30 - 6 = 84, since the last row has
    // no 6-pixel gap below its 24-pixel toggle; no channels give height 0.
    const auto rows = (toggles.size() + 1) / 2;
    setSize (396, toggles.isEmpty() ? 0 : rows * 30 - 6);
    // setSize does not lay out again when the size is unchanged, and new toggles still need
    // bounds.
    resized();
}

void StyledAudioDeviceSelector::ChannelGridContent::setSelection (const BigInteger& mask)
{
    // Bits past the mask's highest set bit read as false, so a short mask clears the remaining
    // toggles.
    for (int i = 0; i < toggles.size(); ++i)
        toggles[i]->setToggleState (mask[i], dontSendNotification);
}

void StyledAudioDeviceSelector::ChannelGridContent::resized()
{
    for (int i = 0; i < toggles.size(); ++i)
        toggles[i]->setBounds ((i % 2) == 0 ? 0 : 201, (i / 2) * 30, 144, 24);
}

// ------------------------------------------------------------------------------------------------
StyledAudioDeviceSelector::StyledAudioDeviceSelector (AudioDeviceManager& manager, int minInputChannels,
                                                      int maxOutputChannels, SettingsLookAndFeel* look,
                                                      PropertySet* settings)
    : deviceManager (manager),
      handlers (manager, settings, minInputChannels, maxOutputChannels),
      lookAndFeel (look),
      inputMeter (manager),
      outputChannelGrid (look, false, [this] (int i, bool in) { handlers.channelToggled (i, in); }),
      inputChannelGrid (look, true, [this] (int i, bool in) { handlers.channelToggled (i, in); })
{
    // Set before the children are added; the toggles, which are not children of the panel, get the
    // look directly.
    setLookAndFeel (lookAndFeel);

    const std::pair<Label*, const char*> labels[] = {
        { &sampleRateLabel, "Sample rate" }, { &bufferSizeLabel, "Audio buffer size" }, { &outputLabel, "Output" },
        { &outputChannelsLabel, "Output channels" }, { &inputLabel, "Input" }, { &inputChannelLabel, "Input channel" }
    };
    for (auto [label, text] : labels)
    {
        label->setText (text, dontSendNotification);
        label->setInterceptsMouseClicks (false, false);
        label->setColour (Label::textColourId, StandaloneColours::textPrimary);
        label->setFont (makeMontserratMediumFont (15.0f));
        label->setJustificationType (Justification::centredLeft);
        addAndMakeVisible (label);
    }

    for (auto* box : { &sampleRateBox, &bufferSizeBox, &outputDeviceBox, &inputDeviceBox, &driverBox })
    {
        box->setColour (ComboBox::backgroundColourId, StandaloneColours::controlFill);
        box->setColour (ComboBox::textColourId, Colours::white);
        box->setColour (ComboBox::outlineColourId, Colours::transparentBlack);
        box->setColour (ComboBox::focusedOutlineColourId, StandaloneColours::accent);
        attachHoverAnimator (*box);
        addAndMakeVisible (box);
    }
    // Only the lists draw a focus outline: the rest answers the pointer only, so a Tab and a
    // Return never press a button nobody sees chosen.
    testButton.setWantsKeyboardFocus (false);
    attachHoverAnimator (testButton);
    addAndMakeVisible (testButton);
    addAndMakeVisible (inputMeter);

    for (auto [viewport, grid] : { std::pair { &outputChannelsViewport, &outputChannelGrid },
                                   std::pair { &inputChannelsViewport, &inputChannelGrid } })
    {
        // The grids are members, so the viewports must not delete them; only a vertical scroll bar
        // shows.
        viewport->setViewedComponent (grid, false);
        viewport->setScrollBarsShown (true, false);
        viewport->setWantsKeyboardFocus (false);
        addAndMakeVisible (viewport);
    }

    // While a refresh runs, updating is set and these choices are not passed on.
    sampleRateBox.onChange = [this] { if (! updating) handlers.sampleRateChosen (sampleRateBox.getSelectedId()); };
    bufferSizeBox.onChange = [this] { if (! updating) handlers.bufferSizeChosen (bufferSizeBox.getSelectedId()); };
    outputDeviceBox.onChange = [this] { deviceComboChanged (false); };
    inputDeviceBox.onChange = [this] { deviceComboChanged (true); };
    driverBox.onChange = [this]
    {
        // Id 0 means nothing is chosen; a real choice reaches the handlers by its type name.
        if (! updating && driverBox.getSelectedId() > 0)
            handlers.driverChosen (driverBox.getText());
    };
    testButton.onClick = [this] { deviceManager.playTestSound(); };

    // The handlers report open errors and ask for refreshes through these callbacks.
    handlers.onOpenError = [this] (const String& e) { showOpenError (e); };
    handlers.onRefresh = [this] { refreshAll(); };

    deviceManager.addChangeListener (this);
    // The first refresh fills every control and records the signature that later broadcasts are
    // compared with.
    refreshAll();
}

StyledAudioDeviceSelector::~StyledAudioDeviceSelector()
{
    deviceManager.removeChangeListener (this);
    // The SafePointer reads null once the alert has dismissed and deleted itself, so only an alert
    // still showing is deleted here.
    if (auto* box = openErrorBox.getComponent())
        delete box;
    // Each toggle was given the look directly, so each one is cleared along with the panel's own.
    for (auto* grid : { &outputChannelGrid, &inputChannelGrid })
        for (int i = 0; i < grid->getNumToggles(); ++i)
            grid->getToggle (i).setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

String StyledAudioDeviceSelector::deviceStateSignature (AudioDeviceManager& manager)
{
    const auto setup = manager.getAudioDeviceSetup();
    auto* device = manager.getCurrentAudioDevice();
    // Masks are written in base 2; any change, such as the rate going from 44100 to 48000 or a new
    // device name in a type's list, gives a different string.
    StringArray parts { manager.getCurrentAudioDeviceType(), setup.outputDeviceName, setup.inputDeviceName,
                        setup.inputChannels.toString (2), setup.outputChannels.toString (2),
                        String ((int) setup.useDefaultInputChannels), String ((int) setup.useDefaultOutputChannels),
                        String (setup.sampleRate), String (setup.bufferSize) };
    // Without a current device, only the setup and the device lists count.
    if (device != nullptr)
    {
        parts.add (String (device->getCurrentSampleRate()));
        parts.add (String (device->getCurrentBufferSizeSamples()));
        parts.add (String ((int) device->isOpen()));
        parts.add (device->getInputChannelNames().joinIntoString (","));
        parts.add (device->getOutputChannelNames().joinIntoString (","));
    }
    if (auto* type = manager.getCurrentDeviceTypeObject())
    {
        parts.add (type->getDeviceNames (false).joinIntoString (","));
        parts.add (type->getDeviceNames (true).joinIntoString (","));
    }
    return parts.joinIntoString ("|");
}

void StyledAudioDeviceSelector::changeListenerCallback (ChangeBroadcaster*)
{
    // Broadcasts during an apply are ignored; later ones refresh only when the signature differs
    // from the one refreshAll recorded.
    if (handlers.isApplying() || deviceStateSignature (deviceManager) == lastRefreshedState)
        return;
    refreshAll();
}

void StyledAudioDeviceSelector::showOpenError (const String& error)
{
    // An empty error has nothing to show.
    if (error.isEmpty())
        return;
    // One alert at a time: a new error replaces the one still open.
    if (auto* previous = openErrorBox.getComponent())
        delete previous;

    auto* alert = new AlertWindow ("Error when trying to open audio device!", error, MessageBoxIconType::WarningIcon);
    alert->addButton ("OK", 0, KeyPress (KeyPress::returnKey));
    openErrorBox = alert;
    // Modal with no callback; it deletes itself when dismissed, after which openErrorBox reads
    // null.
    alert->enterModalState (true, nullptr, true);
}

void StyledAudioDeviceSelector::fillCombo (ComboBox& box, const AudioDeviceSelectorHandlers::ComboContents& contents)
{
    // Filled without notifications; contents.ids needs an entry for each text, and selectedId 0
    // leaves the nothing-selected text showing.
    box.clear (dontSendNotification);
    box.setTextWhenNothingSelected (contents.textWhenNothingSelected);
    for (int i = 0; i < contents.texts.size(); ++i)
        box.addItem (contents.texts[i], contents.ids[i]);
    box.setSelectedId (contents.selectedId, dontSendNotification);
}

void StyledAudioDeviceSelector::fillDeviceBox (ComboBox& box, bool isInput)
{
    box.clear (dontSendNotification);
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    StringArray names;
    // For a type without separate inputs and outputs, both boxes list the output names and select
    // the output device.
    if (type != nullptr)
        names = type->getDeviceNames (isInput && type->hasSeparateInputsAndOutputs());
    // Empty names are dropped before numbering, so ids run from 1 to n without gaps.
    names.removeEmptyStrings();
    for (int i = 0; i < names.size(); ++i)
        box.addItem (names[i], i + 1);
    box.setTextWhenNothingSelected (names.isEmpty() ? "No device" : "");

    const auto setup = deviceManager.getAudioDeviceSetup();
    const auto separate = type != nullptr && type->hasSeparateInputsAndOutputs();
    const auto current = isInput && separate ? setup.inputDeviceName : setup.outputDeviceName;
    // indexOf gives -1 for a name not listed, so the id becomes 0 and nothing is selected; the
    // first name has id 1.
    box.setSelectedId (names.indexOf (current) + 1, dontSendNotification);
}

void StyledAudioDeviceSelector::deviceComboChanged (bool isInput)
{
    if (updating)
        return;
    // Both current names are passed whichever box changed; a box with nothing chosen gives an
    // empty string.
    handlers.deviceChosen (isInput, outputDeviceBox.getSelectedId() > 0 ? outputDeviceBox.getText() : String(),
                           inputDeviceBox.getSelectedId() > 0 ? inputDeviceBox.getText() : String());
}

void StyledAudioDeviceSelector::refreshAll()
{
    // A nested call while a refresh is running returns at once.
    if (updating)
        return;
    // Both flags are restored when the scope ends, on every exit path.
    const ScopedValueSetter<bool> scope (updating, true);
    const ScopedValueSetter<bool> handlersScope (handlers.updating, true);
    ++refreshCount;

    // Rescanning first lets the device lists below include devices that appeared since the last
    // refresh.
    if (auto* type = deviceManager.getCurrentDeviceTypeObject())
        type->scanForDevices();
    // Applied before the device is read, so the grids and boxes show the result of the preferred
    // setup.
    handlers.applyPreferredSetup();

    auto* device = deviceManager.getCurrentAudioDevice();
    // No device empties both grids, which in turn hides their viewports and labels below.
    outputChannelGrid.setChannelNames (device != nullptr ? device->getOutputChannelNames() : StringArray());
    inputChannelGrid.setChannelNames (device != nullptr ? device->getInputChannelNames() : StringArray());
    const auto setup = deviceManager.getAudioDeviceSetup();
    outputChannelGrid.setSelection (setup.outputChannels);
    inputChannelGrid.setSelection (setup.inputChannels);

    fillDeviceBox (outputDeviceBox, false);
    fillDeviceBox (inputDeviceBox, true);

    driverBox.clear (dontSendNotification);
    driverBox.setTextWhenNothingSelected ("Driver");
    StringArray typeNames;
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        typeNames.addIfNotAlreadyThere (type->getTypeName());
    for (int i = 0; i < typeNames.size(); ++i)
        driverBox.addItem (typeNames[i], i + 1);
    // A current type missing from the list gives id 0, leaving "Driver" shown.
    driverBox.setSelectedId (typeNames.indexOf (deviceManager.getCurrentAudioDeviceType()) + 1, dontSendNotification);
    driverBox.setVisible (true);

    fillCombo (sampleRateBox, AudioDeviceSelectorHandlers::sampleRateItems (device));
    fillCombo (bufferSizeBox, AudioDeviceSelectorHandlers::bufferSizeItems (device));

    const auto hasOutputs = outputChannelGrid.getNumToggles() > 0;
    const auto hasInputs = inputChannelGrid.getNumToggles() > 0;
    outputChannelsViewport.setVisible (hasOutputs);
    outputChannelsLabel.setVisible (hasOutputs);
    inputChannelsViewport.setVisible (hasInputs);
    inputChannelLabel.setVisible (hasInputs);

    // Rate, buffer size and TEST need an open device; the device and driver boxes only need
    // something to list.
    const auto open = device != nullptr && device->isOpen();
    sampleRateBox.setEnabled (open);
    bufferSizeBox.setEnabled (open);
    testButton.setEnabled (open);
    for (auto* box : { &outputDeviceBox, &inputDeviceBox, &driverBox })
        box->setEnabled (box->getNumItems() > 0);

    // Taken after every change this refresh made, including any from applyPreferredSetup.
    lastRefreshedState = deviceStateSignature (deviceManager);
    // The size is fixed; resized runs explicitly because setSize skips it when the size is
    // unchanged.
    setSize (580, 480);
    resized();
}

void StyledAudioDeviceSelector::resized()
{
    const auto w = getWidth();
    auto row = [] (Label& label, int y) { label.setBounds (16, y, 132, 32); };

    // Rows step down by 40 pixels from y 16, with labels in a 132-wide column at x 16 and controls
    // starting at x 160.
    row (sampleRateLabel, 16);
    // Widths follow the panel width but stay at least 120: at width 580 the rate box is 228 wide,
    // ending 8 pixels before the driver box at x 396.
    sampleRateBox.setBounds (160, 16, jmax (w - 352, 120), 32);
    driverBox.setBounds (w - 184, 16, 168, 32);

    row (bufferSizeLabel, 56);
    bufferSizeBox.setBounds (160, 56, w - 176, 32);

    row (outputLabel, 96);
    outputDeviceBox.setBounds (160, 96, jmax (w - 282, 120), 32);
    testButton.setBounds (w - 94, 96, 78, 32);

    row (outputChannelsLabel, 136);
    // These are the outlines that paint draws; each viewport sits 8 pixels inside its area, giving
    // 422 by 128.
    channelAreas[0] = { 160, 136, 438, 144 };
    outputChannelsViewport.setBounds (168, 144, 422, 128);

    row (inputLabel, 288);
    inputDeviceBox.setBounds (160, 288, jmax (w - 314, 120), 32);
    // The meter is 24 high, vertically centred in the 32-pixel row that starts at 288.
    inputMeter.setBounds (w - 126, 292, 110, 24);

    row (inputChannelLabel, 328);
    channelAreas[1] = { 160, 328, 438, 144 };
    inputChannelsViewport.setBounds (168, 336, 422, 128);
}

void StyledAudioDeviceSelector::paint (Graphics& g)
{
    // Outlines use half alpha; an area that is still empty before the first layout is skipped.
    g.setColour (StandaloneColours::textPrimary.withAlpha ((uint8) 0x80));
    for (const auto& area : channelAreas)
        if (area.getWidth() > 0 && area.getHeight() > 0)
            g.drawRoundedRectangle (area.toFloat().reduced (0.5f), 8.0f, 1.0f);
}
} // namespace juce::kestrum_standalone
