#include "kit/InteractiveSlider.h"
#include "kit/KnobValueLabel.h"
#include "support/FakeKeyboard.h"
#include "support/FakeMouse.h"
#include "support/MessageLoop.h"
#include "support/WindowManager.h"

#include <gtest/gtest.h>

namespace
{
const auto left = juce::ModifierKeys::leftButtonModifier;
const auto shift = juce::ModifierKeys::shiftModifier;
const auto alt = juce::ModifierKeys::altModifier;

juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> offset, int mods, bool dragged = false, int clicks = 1)
{
    const juce::Point<float> down (30.0f, 30.0f);
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), down + offset,
                             juce::ModifierKeys (mods), juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                             &c, &c, now, down, now, clicks, dragged);
}

juce::MouseEvent mouseAt (juce::Component& c, float dy, int mods, bool dragged = false, int clicks = 1)
{
    return mouseAt (c, { 0.0f, dy }, mods, dragged, clicks);
}

struct KnobFixture
{
    KnobFixture()
    {
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange (0.0, 1.0);
        knob.setBounds (0, 0, 60, 60);
        knob.onAltOrDoubleClick = [this] { ++callbacks; };
    }

    // Press, drag by each offset in turn (with the modifiers given per step), release.
    void drag (int pressMods, std::initializer_list<std::pair<float, int>> steps)
    {
        knob.mouseDown (mouseAt (knob, 0.0f, left | pressMods));
        float last = 0.0f;
        for (auto [dy, mods] : steps)
        {
            knob.mouseDrag (mouseAt (knob, dy, left | mods, true));
            last = dy;
        }
        knob.mouseUp (mouseAt (knob, last, 0, steps.size() > 0));
    }

    InteractiveSlider knob;
    int callbacks = 0;
};

struct ValueListener : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider* s) override { values.push_back (s->getValue()); }
    std::vector<double> values;
};
} // namespace

TEST (InteractiveSlider, DragSensitivityFollowsShiftAtEveryDragEvent)
{
    KnobFixture f;
    f.drag (0, { { -125.0f, 0 } });
    EXPECT_NEAR (f.knob.getValue(), 125.0 / 500.0, 1e-9);

    f.knob.setValue (0.0);
    f.drag (shift, { { -125.0f, shift } });
    EXPECT_NEAR (f.knob.getValue(), 125.0 / 4000.0, 1e-9);

    // A disabled knob does not move.
    f.knob.setValue (0.2);
    f.knob.setEnabled (false);
    f.drag (0, { { -200.0f, 0 } });
    EXPECT_NEAR (f.knob.getValue(), 0.2, 1e-9);
}

// Pressing or releasing Shift mid-drag changes the rate from where the knob is: the knob does not
// jump to where the whole distance from the press would put it at the new rate.
TEST (InteractiveSlider, ShiftMidDragChangesTheRateFromTheKnobsPosition)
{
    struct Case { const char* what; juce::Slider::SliderStyle style; juce::Point<float> up; };
    const Case cases[] = {
        { "vertical drag", juce::Slider::RotaryVerticalDrag, { 0.0f, -1.0f } },
        { "horizontal drag", juce::Slider::RotaryHorizontalDrag, { 1.0f, 0.0f } },
        { "either way", juce::Slider::RotaryHorizontalVerticalDrag, { 0.0f, -1.0f } },
        { "either way, sideways", juce::Slider::RotaryHorizontalVerticalDrag, { 1.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KnobFixture f;
        f.knob.setSliderStyle (c.style);
        f.knob.setValue (0.0);
        auto dragTo = [&] (float pixels, int mods)
        {
            f.knob.mouseDrag (mouseAt (f.knob, c.up * pixels, left | mods, true));
            return f.knob.getValue();
        };

        f.knob.mouseDown (mouseAt (f.knob, {}, left));
        EXPECT_NEAR (dragTo (100.0f, 0), 100.0 / 500.0, 1e-9);
        EXPECT_NEAR (dragTo (101.0f, shift), 100.0 / 500.0 + 1.0 / 4000.0, 1e-9);
        EXPECT_EQ (f.knob.getMouseDragSensitivity(), 4000);
        EXPECT_NEAR (dragTo (141.0f, shift), 100.0 / 500.0 + 41.0 / 4000.0, 1e-9);
        EXPECT_NEAR (dragTo (142.0f, 0), 100.0 / 500.0 + 41.0 / 4000.0 + 1.0 / 500.0, 1e-9);
        EXPECT_EQ (f.knob.getMouseDragSensitivity(), 500);
        // Back down past the press point: the coarse rate all the way to the bottom.
        EXPECT_NEAR (dragTo (100.0f, 0), 100.0 / 500.0 + 41.0 / 4000.0 - 41.0 / 500.0, 1e-9);
        EXPECT_DOUBLE_EQ (dragTo (-200.0f, 0), 0.0);
        f.knob.mouseUp (mouseAt (f.knob, c.up * -200.0f, 0, true));

        // Past the top the knob stays at the top; fine mode from there moves it down at once.
        f.knob.mouseDown (mouseAt (f.knob, {}, left));
        EXPECT_DOUBLE_EQ (dragTo (800.0f, 0), 1.0);
        EXPECT_NEAR (dragTo (760.0f, shift), 1.0 - 40.0 / 4000.0, 1e-9);
        f.knob.mouseUp (mouseAt (f.knob, c.up * 760.0f, 0, true));

        // A drag pressed with Shift starts fine and turns coarse where Shift is let go.
        f.knob.setValue (0.5);
        f.knob.mouseDown (mouseAt (f.knob, {}, left | shift));
        EXPECT_NEAR (dragTo (-400.0f, shift), 0.4, 1e-9);
        EXPECT_NEAR (dragTo (-450.0f, 0), 0.3, 1e-9);
        f.knob.mouseUp (mouseAt (f.knob, c.up * -450.0f, 0, true));
    }
}

namespace
{
// JUCE's own velocity step over a pointer movement, from a value: a plain velocity slider's.
double velocityStep (juce::Slider::SliderStyle style, juce::Rectangle<int> bounds, juce::Point<float> up, double from, float pixels)
{
    juce::Slider reference (style, juce::Slider::NoTextBox);
    reference.setRange (0.0, 1.0);
    reference.setBounds (bounds);
    reference.setVelocityBasedMode (true);
    reference.setValue (from);
    reference.mouseDown (mouseAt (reference, {}, left));
    reference.mouseDrag (mouseAt (reference, up * pixels, left, true));
    return reference.getValue() - from;
}
} // namespace

// Ctrl or Alt swaps JUCE's drag mode between absolute and velocity. Pressing or releasing Shift in
// either mode, and pressing or releasing the swap key, moves the knob only by the pointer's step:
// at the rate Shift chooses in an absolute drag, at JUCE's speed-based step in a velocity drag.
TEST (InteractiveSlider, ShiftAndSwapKeysMidDragMoveTheKnobOnlyByThePointersStep)
{
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    struct Style { const char* what; juce::Slider::SliderStyle style; juce::Rectangle<int> bounds; juce::Point<float> up; };
    const Style styles[] = {
        { "knob", juce::Slider::RotaryVerticalDrag, { 0, 0, 60, 60 }, { 0.0f, -1.0f } },
        { "horizontal slider", juce::Slider::LinearHorizontal, { 0, 0, 240, 40 }, { 1.0f, 0.0f } },
    };
    struct Case { const char* what; int key; bool velocityKnob; };
    const Case cases[] = {
        { "Ctrl held: velocity drag", ctrl, false },
        { "Alt held: velocity drag", alt, false },
        { "Ctrl on a velocity knob: absolute drag", ctrl, true },
        { "Alt on a velocity knob: absolute drag", alt, true },
    };
    // Pointer travel from the press, and the keys down at that event.
    struct Step { float pixels; bool key, shift; };
    const Step steps[] = { { 20, true, false }, { 40, true, false }, { 41, true, true }, { 70, true, true },
                           { 71, true, false }, { 100, true, false }, { 101, false, false }, { 130, false, false },
                           { 131, false, true }, { 160, false, true }, { 161, true, true }, { 190, true, true },
                           { 191, false, true }, { 220, false, true }, { 221, true, false }, { 250, true, false } };

    for (const auto& style : styles)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (style.what) + ", " + c.what);
            InteractiveSlider knob;
            knob.setSliderStyle (style.style);
            knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            knob.setSliderSnapsToMousePosition (false);
            knob.setRange (0.0, 1.0);
            knob.setBounds (style.bounds);
            knob.setVelocityBasedMode (c.velocityKnob);
            knob.setValue (0.1);

            knob.mouseDown (mouseAt (knob, {}, left | c.key));
            double before = knob.getValue();
            float at = 0.0f;
            for (const auto& step : steps)
            {
                const auto mods = left | (step.key ? c.key : 0) | (step.shift ? shift : 0);
                knob.mouseDrag (mouseAt (knob, style.up * step.pixels, mods, true));
                const auto moved = step.pixels - at;
                const auto absolute = c.velocityKnob == step.key;
                const auto expected = absolute ? before + moved / (step.shift ? 4000.0 : 500.0)
                                               : before + velocityStep (style.style, style.bounds, style.up, before, moved);
                // The events carry float positions: a shift of some thousand pixels rounds to a few
                // millionths of a pixel, far below one pixel's step (1/4000).
                EXPECT_NEAR (knob.getValue(), expected, 1e-6) << "at " << step.pixels << " px";
                before = knob.getValue();
                at = step.pixels;
            }
            knob.mouseUp (mouseAt (knob, style.up * at, 0, true));
        }

    // A slider whose pixel is finer than its step always drags absolutely, Ctrl or not.
    InteractiveSlider stepped;
    stepped.setSliderStyle (juce::Slider::LinearHorizontal);
    stepped.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    stepped.setSliderSnapsToMousePosition (false);
    stepped.setRange (0.0, 1.0, 0.1);
    stepped.setBounds (0, 0, 60, 40);
    stepped.setValue (0.0);
    stepped.mouseDown (mouseAt (stepped, {}, left | ctrl));
    const struct { float pixels; int mods; double value; } path[] = {
        { 100, ctrl, 0.2 }, { 101, ctrl | shift, 0.2 }, { 500, ctrl | shift, 0.3 }, { 501, ctrl, 0.3 }, { 551, ctrl, 0.4 },
    };
    for (const auto& p : path)
    {
        stepped.mouseDrag (mouseAt (stepped, { p.pixels, 0.0f }, left | p.mods, true));
        EXPECT_NEAR (stepped.getValue(), p.value, 1e-9) << "at " << p.pixels << " px";
    }
}

// With a real pointer JUCE hides it during a velocity drag and, when Ctrl is let go, shows it
// again on the knob and starts its absolute drag afresh from there: the knob carries on from its
// value at the rate Shift chooses, whatever Shift did while Ctrl was held.
TEST (InteractiveSlider, RealClickDragCarriesOnWhenCtrlIsLetGoAfterAShiftChange)
{
    using namespace kestrum::test;
    const unsigned long controlKey = 0xffe3, shiftKey = 0xffe1;
    ensureWindowManager();

    juce::Component window;
    InteractiveSlider knob;
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5);
    window.setSize (200, 200);
    knob.setBounds (60, 60, 80, 80);
    window.addAndMakeVisible (knob);
    window.addToDesktop (0);
    window.setTopLeftPosition (100, 100);
    window.setVisible (true);
    window.setAlwaysOnTop (true);
    window.toFront (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window.isShowing(); }, 5000));
    focusWindow (window.getWindowHandle());

    struct Drags : juce::MouseListener
    {
        void mouseDrag (const juce::MouseEvent& e) override
        {
            ++count;
            last = e.getScreenPosition();
        }
        int count = 0;
        juce::Point<int> last;
    } drags;
    knob.addMouseListener (&drags, false);
    auto moveAndWait = [&] (int dy)
    {
        const auto before = drags.count;
        movePointerBy (0, dy);
        return runMessageLoopUntil ([&] { return drags.count > before; }, 5000);
    };

    // Whatever fails, the keys and the button go up again for the tests after this one.
    struct LetGo
    {
        ~LetGo()
        {
            holdLeftButton (false);
            holdKey (0xffe1, false);
            holdKey (0xffe3, false);
        }
    } letGo;

    const auto centre = knob.getScreenBounds().getCentre();
    movePointerTo (centre.x, centre.y);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return knob.isMouseOver(); }, 5000));
    holdKey (controlKey, true);
    ASSERT_TRUE (runMessageLoopUntil ([] { return juce::ModifierKeys::currentModifiers.isCtrlDown(); }, 5000));
    holdLeftButton (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return knob.isMouseButtonDown(); }, 5000));

    // A velocity drag up, Shift pressed on the way.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (moveAndWait (-20));
    holdKey (shiftKey, true);
    ASSERT_TRUE (runMessageLoopUntil ([] { return juce::ModifierKeys::currentModifiers.isShiftDown(); }, 5000));
    ASSERT_TRUE (moveAndWait (-20));
    ASSERT_TRUE (moveAndWait (-20));

    // Ctrl let go: JUCE puts the pointer back on the knob, which stays where it is; then a move
    // of four pixels, seen once the drag events have caught up with the pointer.
    const auto pointer = juce::Desktop::getInstance().getMainMouseSource();
    ASSERT_TRUE (pointer.isUnboundedMouseMovementEnabled());
    const auto value = knob.getValue();
    holdKey (controlKey, false);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! pointer.isUnboundedMouseMovementEnabled(); }, 5000));
    movePointerBy (3, -4); // sideways too, so no earlier event lies where this one does
    ASSERT_TRUE (runMessageLoopUntil ([&] { return drags.last == pointerOnScreen(); }, 5000));
    const auto step = knob.getValue() - value;
    holdLeftButton (false);
    runMessageLoopUntil ([&] { return ! knob.isMouseButtonDown(); }, 5000);
    knob.removeMouseListener (&drags);

    EXPECT_GT (value, 0.5);
    // Four pixels at the fine rate; the pointer lands on whole pixels, JUCE's anchor need not.
    EXPECT_NEAR (step, 4.0 / 4000.0, 0.6 / 4000.0);
}

TEST (InteractiveSlider, AltClickWithoutDragCallsBackAndRecommits)
{
    KnobFixture f;
    f.knob.setValue (0.4, juce::dontSendNotification);
    ValueListener listener;
    f.knob.addListener (&listener);

    struct Case { const char* what; int pressMods; int releaseMods; bool dragged; int expectedCallbacks; };
    const Case cases[] = {
        { "plain click", 0, 0, false, 0 },
        { "alt click", alt, alt, false, 1 },
        { "alt released before the button", alt, 0, false, 1 },
        { "alt pressed before the release", 0, alt, false, 1 },
        { "alt drag", alt, alt, true, 0 },
    };

    for (const auto& c : cases)
    {
        f.callbacks = 0;
        listener.values.clear();
        f.knob.mouseDown (mouseAt (f.knob, 0.0f, left | c.pressMods));
        f.knob.mouseUp (mouseAt (f.knob, 0.0f, c.releaseMods, c.dragged));

        EXPECT_EQ (f.callbacks, c.expectedCallbacks) << c.what;
        if (c.expectedCallbacks > 0)
        {
            EXPECT_EQ (listener.values, std::vector<double> { 0.4 }) << c.what;
        }
        EXPECT_DOUBLE_EQ (f.knob.getValue(), 0.4) << c.what;
    }
    f.knob.removeListener (&listener);
}

TEST (InteractiveSlider, DoubleClickResetsWhenEnabledAndAlwaysCallsBack)
{
    KnobFixture f;
    f.knob.setDoubleClickReturnValue (true, 0.5);
    f.knob.setValue (0.9);

    f.knob.mouseDoubleClick (mouseAt (f.knob, 0.0f, left, false, 2));
    EXPECT_DOUBLE_EQ (f.knob.getValue(), 0.5);
    EXPECT_EQ (f.callbacks, 1);

    f.knob.setValue (0.9);
    f.knob.setEnabled (false);
    f.knob.mouseDoubleClick (mouseAt (f.knob, 0.0f, left, false, 2));
    EXPECT_DOUBLE_EQ (f.knob.getValue(), 0.9);
    EXPECT_EQ (f.callbacks, 2);
}

TEST (InteractiveSlider, RecommitSendsTheUnchangedValueToListenersAgain)
{
    struct Case { double lo, hi, interval, value; std::vector<double> heard; };
    const Case cases[] = {
        { 0.0, 1.0, 0.0, 0.5, { 0.5 } },
        { 0.0, 1.0, 0.0, 1.0, { 1.0 } },      // at the top the nudge goes down
        { 0.0, 1.0, 0.0, 0.0, { 0.0 } },
        { 3.0, 3.0, 0.0, 3.0, {} },            // no width: no nudge, and the unchanged value notifies nobody
        { 0.0, 10.0, 1.0, 10.0, {} },          // half an interval snaps back onto the value: nothing to resend
    };

    for (const auto& c : cases)
    {
        InteractiveSlider knob;
        knob.setRange (c.lo, c.hi, c.interval);
        knob.setValue (c.value, juce::dontSendNotification);
        ValueListener listener;
        knob.addListener (&listener);
        knob.recommitValue();
        EXPECT_EQ (listener.values, c.heard) << c.lo << ".." << c.hi << " step " << c.interval;
        EXPECT_DOUBLE_EQ (knob.getValue(), c.value);
        knob.removeListener (&listener);
    }
}

namespace
{
struct LabelFixture
{
    explicit LabelFixture (bool showIdle, double holdSeconds = 2.5, double fadeSeconds = 0.15)
    {
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setRange (0.0, 1.0);
        knob.setBounds (0, 0, 60, 60);
        value = std::make_unique<KnobValueLabel> (knob, caption, [this] { return juce::String (knob.getValue(), 2); },
                                                  showIdle, "INPUT", holdSeconds, fadeSeconds);
    }

    void press() { knob.mouseDown (mouseAt (knob, 0.0f, left)); }
    void dragTo (float dy) { knob.mouseDrag (mouseAt (knob, dy, left, true)); }
    void release (float dy) { knob.mouseUp (mouseAt (knob, dy, 0, true)); }

    // Advances the clock and ticks the label as the editor's timer does.
    void tickAfter (int ms)
    {
        clock.advance (ms);
        value->tick (uiclock::now());
    }

    uiclock::ScopedManualClock clock { 50000 };
    InteractiveSlider knob;
    juce::Label caption;
    std::unique_ptr<KnobValueLabel> value;
};

using State = KnobValueLabel::State;
} // namespace

TEST (KnobValueLabel, ShowsHoldsAndFadesBackToTheCaption)
{
    LabelFixture f (true);
    EXPECT_EQ (f.value->getState(), State::Idle);
    EXPECT_EQ (f.caption.getText(), "INPUT");
    bool clicks = true, childClicks = true;
    f.caption.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);
    EXPECT_EQ (f.caption.getFont().getTypefaceName(), "Montserrat");
    EXPECT_FLOAT_EQ (f.caption.getFont().getHeight(), 18.0f);

    f.press();
    EXPECT_EQ (f.value->getState(), State::ValueShown);
    f.dragTo (-250.0f);
    EXPECT_EQ (f.caption.getText(), "0.50");
    EXPECT_EQ (f.caption.getAlpha(), 1.0f);
    f.release (-250.0f);
    EXPECT_EQ (f.value->getState(), State::Holding);

    struct Step { int afterMs; State state; float alpha; const char* text; };
    const Step timeline[] = {
        { 2499, State::Holding, 1.0f, "0.50" },
        { 1, State::FadingOut, 1.0f, "0.50" },   // the hold ends; the fade starts now
        { 75, State::FadingOut, 0.5f, "0.50" },
        { 75, State::IdleFadingIn, 0.0f, "INPUT" },
        { 75, State::IdleFadingIn, 0.5f, "INPUT" },
        { 75, State::Idle, 1.0f, "INPUT" },
    };
    for (const auto& step : timeline)
    {
        f.tickAfter (step.afterMs);
        EXPECT_EQ (f.value->getState(), step.state) << step.afterMs;
        EXPECT_NEAR (f.caption.getAlpha(), step.alpha, 0.01f) << step.afterMs;
        EXPECT_EQ (f.caption.getText(), step.text) << step.afterMs;
    }

    // Value changes outside a drag (automation, presets) leave the caption alone.
    f.knob.setValue (0.9);
    EXPECT_EQ (f.caption.getText(), "INPUT");
}

TEST (KnobValueLabel, WithoutCaptionTheValueFadesInAndTheLabelHidesAgain)
{
    LabelFixture f (false, 0.5);
    EXPECT_EQ (f.value->getState(), State::Hidden);
    EXPECT_FALSE (f.caption.isVisible());
    EXPECT_TRUE (f.caption.getText().isEmpty());

    f.press();
    EXPECT_EQ (f.value->getState(), State::ValueFadingIn);
    EXPECT_TRUE (f.caption.isVisible());
    f.tickAfter (25);
    EXPECT_NEAR (f.caption.getAlpha(), 0.5f, 0.01f);
    f.tickAfter (25);
    EXPECT_EQ (f.value->getState(), State::ValueShown);

    f.release (0.0f);
    f.tickAfter (500);
    f.tickAfter (150);
    EXPECT_EQ (f.value->getState(), State::Hidden);
    EXPECT_FALSE (f.caption.isVisible());
    EXPECT_TRUE (f.caption.getText().isEmpty());
    EXPECT_FALSE (f.value->isActive());
}

TEST (KnobValueLabel, ADragStartDuringAFadeRestartsTheDisplay)
{
    LabelFixture f (true);
    f.press();
    f.release (0.0f);
    f.tickAfter (2500);
    f.tickAfter (100);
    ASSERT_EQ (f.value->getState(), State::FadingOut);

    f.press();
    EXPECT_EQ (f.value->getState(), State::ValueShown);
    EXPECT_EQ (f.caption.getAlpha(), 1.0f);
    f.tickAfter (1000);
    EXPECT_EQ (f.value->getState(), State::ValueShown);
}

TEST (KnobValueLabel, TimesAreSanitised)
{
    EXPECT_EQ (LabelFixture (true, -1.0, 0.0).value->getHoldMs(), 0);
    EXPECT_EQ (LabelFixture (true, -1.0, 0.0).value->getFadeMs(), 150);
    EXPECT_EQ (LabelFixture (true, 1.2344, 0.0804).value->getFadeMs(), 80);
    EXPECT_EQ (LabelFixture (true, 1.2344, 0.0804).value->getHoldMs(), 1234);
}

TEST (KnobValueLabel, LeavesTheSliderAsItFoundItAndSurvivesItsLabel)
{
    LabelFixture f (true);
    f.value.reset();

    std::vector<std::string> calls;
    f.knob.onDragStart = [&] { calls.push_back ("start"); };
    f.knob.onValueChange = [&] { calls.push_back ("change"); };
    f.knob.onDragEnd = [&] { calls.push_back ("end"); };

    auto caption = std::make_unique<juce::Label>();
    f.value = std::make_unique<KnobValueLabel> (f.knob, *caption, [] { return juce::String ("x"); }, true, "IN", 2.5, 0.15);

    // The wrappers call the previous callbacks first.
    f.press();
    f.dragTo (-100.0f);
    f.release (-100.0f);
    EXPECT_EQ (calls, (std::vector<std::string> { "start", "change", "end" }));
    EXPECT_EQ (caption->getText(), "x");

    // The label goes first: the binder does nothing from then on.
    caption.reset();
    f.press();
    f.tickAfter (3000);
    f.release (0.0f);

    // The binder goes: the slider's own callbacks are back, unwrapped.
    f.value.reset();
    calls.clear();
    f.knob.onDragStart();
    f.knob.onValueChange();
    f.knob.onDragEnd();
    EXPECT_EQ (calls, (std::vector<std::string> { "start", "change", "end" }));
}
