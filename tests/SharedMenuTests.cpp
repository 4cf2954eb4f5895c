#include "pages/SharedMenuPopup.h"
#include "kit/HoverListBox.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

#include <thread>

using kestrum::test::mouseEventAt;
using kestrum::test::near;
using kestrum::test::runMessageLoopUntil;

namespace
{
struct Rows : juce::ListBoxModel
{
    explicit Rows (int n) : count (n) {}
    int getNumRows() override { return count; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    int count;
};

// A menu shown in a plain parent (no window needed), with its popup and list found again.
struct ShownMenu
{
    explicit ShownMenu (std::vector<Orvane::presets::SharedMenuItem> items)
    {
        parent.setBounds (0, 0, 992, 720);
        Orvane::presets::SharedMenuRequest request;
        request.parent = &parent;
        request.targetArea = { 100, 100, 320, 40 };
        request.items = std::move (items);
        request.onDismiss = [this] { ++dismissed; };
        Orvane::presets::showSharedMenuPopup (request);
        if (auto* box = Orvane::presets::findSharedMenuPopup (parent))
        {
            popup = box->getChildComponent (0);
            model = dynamic_cast<juce::ListBoxModel*> (popup);
            for (auto* child : popup->getChildren())
                if (auto* l = dynamic_cast<Orvane::presets::HoverListBox*> (child))
                    list = l;
        }
    }

    ~ShownMenu()
    {
        Orvane::presets::dismissSharedMenuPopup (parent);
        kestrum::test::deliverPostedMessages();
    }

    bool isOpen() { return Orvane::presets::findSharedMenuPopup (parent) != nullptr; }

    void hover (int row) { list->mouseMove (mouseEventAt (*list, { 100.0f, (float) row * 28.0f + 14.0f })); }

    juce::Image paintRow (int row, int width = 312, int height = 28)
    {
        return kestrum::test::paintToImage (width, height, [&] (juce::Graphics& g) { model->paintListBoxItem (row, g, width, height, false); });
    }

    void click (int row) { model->listBoxItemClicked (row, mouseEventAt (*list, { 100.0f, (float) row * 28.0f + 14.0f })); }

    juce::Component parent;
    juce::Component* popup = nullptr;
    juce::ListBoxModel* model = nullptr;
    Orvane::presets::HoverListBox* list = nullptr;
    int dismissed = 0;
};

// Leftmost column in which some pixel is nearly white, or -1.
int leftmostWhiteColumn (const juce::Image& image)
{
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getAlpha() > 200 && p.getRed() > 200 && p.getGreen() > 200 && p.getBlue() > 200)
                return x;
        }
    return -1;
}

int maxAlpha (const juce::Image& image)
{
    int a = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            a = juce::jmax (a, (int) image.getPixelAt (x, y).getAlpha());
    return a;
}

std::vector<Orvane::presets::SharedMenuItem> sampleItems (int& actions)
{
    return {
        { "Select User IRs", false, false, true, [&actions] { ++actions; } },
        { "Reload Factory IRs", false, false, false, [&actions] { ++actions; } },
        { {}, false, true, true, [&actions] { ++actions; } },
        { "Cab One", true, false, true, [&actions] { ++actions; } },
        { "Cab Two", false, false, true, [&actions] { ++actions; } },
    };
}
// A second, two-row menu in the first one's parent; counts its dismissals in dismissed.
juce::CallOutBox* showMenuOver (ShownMenu& first, int& dismissed)
{
    Orvane::presets::SharedMenuRequest second;
    second.parent = &first.parent;
    second.targetArea = { 0, 0, 100, 20 };
    second.items.resize (2);
    second.onDismiss = [&dismissed] { ++dismissed; };
    return Orvane::presets::showSharedMenuPopup (second);
}
} // namespace

// The hovered row follows the mouse in the list's own coordinates and through its scrolled rows,
// and nothing is hovered off the rows or after the mouse leaves.
TEST (HoverListBoxTest, TracksTheRowUnderTheMouse)
{
    Rows model (20);
    Orvane::presets::HoverListBox list ("list", &model);
    list.setRowHeight (20);
    list.setBounds (0, 0, 200, 100);
    int exits = 0;
    list.onMouseExit = [&] { ++exits; };

    const struct { float x, y; int row; } cases[] = {
        { 50, 5, 0 }, { 50, 30, 1 }, { 50, 99, 4 }, { -1, 30, -1 }, { 200, 30, -1 },
    };
    for (const auto& c : cases)
    {
        list.mouseMove (mouseEventAt (list, { c.x, c.y }));
        EXPECT_EQ (list.getHoverRow(), c.row) << c.x << ", " << c.y;
    }

    // Scrolled down, an event from the scrolled rows (the viewport's content, where the list
    // listens) still names the row under the mouse.
    list.scrollToEnsureRowIsOnscreen (12);
    ASSERT_GT (list.getViewport()->getViewPositionY(), 0);
    auto* rows = list.getViewport()->getViewedComponent();
    ASSERT_NE (rows, nullptr);
    list.mouseMove (mouseEventAt (*rows, { 10, 12 * 20 + 5 }));
    EXPECT_EQ (list.getHoverRow(), 12);
    list.mouseDrag (mouseEventAt (list, { 10, 5 }));
    EXPECT_EQ (list.getHoverRow(), list.getRowContainingPosition (10, 5));

    list.mouseExit (mouseEventAt (list, { 300, 300 }));
    EXPECT_EQ (list.getHoverRow(), -1);
    EXPECT_EQ (exits, 1);

    // A list taller than its rows hovers nothing below the last one.
    Rows few (2);
    Orvane::presets::HoverListBox shortList ("short", &few);
    shortList.setRowHeight (20);
    shortList.setBounds (0, 0, 200, 100);
    shortList.mouseMove (mouseEventAt (shortList, { 50, 70 }));
    EXPECT_EQ (shortList.getHoverRow(), -1);
}

TEST (SharedMenuRows, SeparatorTickHoverAndDimmedRowsDrawAsSpecified)
{
    int actions = 0;
    ShownMenu menu (sampleItems (actions));
    ASSERT_NE (menu.model, nullptr);
    ASSERT_NE (menu.list, nullptr);

    // Separator: a 1 px black line at alpha 0.35 from x 14 to w - 14 across the middle, nothing else.
    {
        const auto image = menu.paintRow (2);
        // The line is centred on y 14, so it covers half of rows 13 and 14.
        const auto upper = image.getPixelAt (156, 13), lower = image.getPixelAt (156, 14);
        EXPECT_NEAR (upper.getAlpha() + lower.getAlpha(), 89, 3);
        EXPECT_EQ (lower.getRed() + lower.getGreen() + lower.getBlue(), 0);
        EXPECT_EQ (image.getPixelAt (156, 12).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (10, 14).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (305, 14).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (156, 10).getAlpha(), 0);
    }

    // Ticked row: the selected-row background, a white tick at x 12.., the text from x 26.
    {
        const auto image = menu.paintRow (3);
        EXPECT_TRUE (near (image.getPixelAt (300, 14), juce::Colour (0xff1c1c1c))) << image.getPixelAt (300, 14).toString();
        EXPECT_EQ (image.getPixelAt (2, 14).getAlpha(), 0) << "background inset by 4";
        const auto tickAndText = leftmostWhiteColumn (image);
        EXPECT_GE (tickAndText, 12);
        EXPECT_LE (tickAndText, 16);
        const auto text = leftmostWhiteColumn (image.getClippedImage ({ 25, 0, 287, 28 }));
        EXPECT_GE (text, 1);
        EXPECT_LE (text, 4) << "text starts at x 26";
    }

    // Plain row: no background until hovered; hovered enabled rows get the hover colour at 0.85.
    {
        EXPECT_EQ (menu.paintRow (4).getPixelAt (300, 14).getAlpha(), 0);
        const auto text = leftmostWhiteColumn (menu.paintRow (4));
        EXPECT_GE (text, 10);
        EXPECT_LE (text, 13) << "text from x 10";
        menu.hover (4);
        ASSERT_EQ (menu.list->getHoverRow(), 4);
        EXPECT_TRUE (near (menu.paintRow (4).getPixelAt (300, 14), juce::Colour (0xd98e8e8e)));
    }

    // Disabled row: never a hover background, text at alpha 0.35.
    {
        menu.hover (1);
        ASSERT_EQ (menu.list->getHoverRow(), 1);
        const auto image = menu.paintRow (1);
        EXPECT_EQ (image.getPixelAt (300, 14).getAlpha(), 0);
        EXPECT_GT (maxAlpha (image), 0);
        EXPECT_LE (maxAlpha (image), 90);
    }

    // Rows past the last draw nothing.
    EXPECT_EQ (maxAlpha (menu.paintRow (5)), 0);
}

TEST (SharedMenuRows, OnlyEnabledRowsActAndCloseTheMenu)
{
    int actions = 0;
    ShownMenu menu (sampleItems (actions));
    ASSERT_NE (menu.model, nullptr);

    // Separator, disabled row and a row past the end: no action, the menu stays.
    for (const auto row : { 2, 1, 7 })
    {
        menu.click (row);
        ASSERT_TRUE (kestrum::test::deliverPostedMessages()); // a close would be posted
        EXPECT_EQ (actions, 0) << row;
        EXPECT_TRUE (menu.isOpen()) << row;
    }
    EXPECT_EQ (menu.dismissed, 0);

    menu.click (4);
    EXPECT_EQ (actions, 1);
    kestrum::test::runMessageLoopUntil ([&] { return ! menu.isOpen() && menu.dismissed == 1; }, 5000);
    EXPECT_FALSE (menu.isOpen());
    EXPECT_EQ (menu.dismissed, 1);
}

TEST (SharedMenuRows, ANewMenuClosesTheOpenOneFirst)
{
    int actions = 0, secondDismissed = 0; // outlive the menus, which close when `first` goes
    ShownMenu first (sampleItems (actions));
    ASSERT_TRUE (first.isOpen());

    auto* box = showMenuOver (first, secondDismissed);
    kestrum::test::runMessageLoopUntil ([&] { return first.dismissed == 1; }, 5000);
    EXPECT_EQ (first.dismissed, 1);
    EXPECT_EQ (Orvane::presets::findSharedMenuPopup (first.parent), box);
    EXPECT_EQ (secondDismissed, 0);
    Orvane::presets::dismissSharedMenuPopup (first.parent);
    kestrum::test::runMessageLoopUntil ([&] { return secondDismissed == 1; }, 5000);
    EXPECT_EQ (secondDismissed, 1);
}

// A close asked for on a worker thread means the menu open at that moment: when a newer menu has
// replaced it before the message thread gets to the request, the newer one stays open.
TEST (SharedMenuRows, AWorkerThreadsCloseLeavesANewerMenuOpen)
{
    int actions = 0, secondDismissed = 0; // outlive the menus, which close when `first` goes
    ShownMenu first (sampleItems (actions));
    ASSERT_TRUE (first.isOpen());

    std::thread ([&] { Orvane::presets::dismissSharedMenuPopup (first.parent); }).join();

    auto* box = showMenuOver (first, secondDismissed);

    // The worker thread has posted its close: once the queue is run, it has acted.
    ASSERT_TRUE (kestrum::test::deliverPostedMessages());
    EXPECT_EQ (first.dismissed, 1);
    EXPECT_EQ (Orvane::presets::findSharedMenuPopup (first.parent), box);
    EXPECT_EQ (secondDismissed, 0);

    // A close asked for now means this menu.
    std::thread ([&] { Orvane::presets::dismissSharedMenuPopup (first.parent); }).join();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return secondDismissed == 1; }, 2000));
    EXPECT_FALSE (first.isOpen());
}
