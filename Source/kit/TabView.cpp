/*
 * Paints a page background stretched to the component. The picture is decoded from embedded data
 * through JUCE's image cache, and the page is plain black when there is no usable data.
 */
#include "TabView.h"

TabView::TabView (const void* imageData, size_t imageDataSize)
{
    if (imageData != nullptr && imageDataSize != 0)
        backgroundImage = juce::ImageCache::getFromMemory (imageData, (int) imageDataSize);
}

TabView::~TabView() = default;

void TabView::paint (juce::Graphics& g)
{
    if (! backgroundImage.isValid())
    {
        g.fillAll (juce::Colours::black);
        return;
    }

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
