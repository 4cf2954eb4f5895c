#pragma once

// The pictures of each part of the editor, and the review previews that lay them out as the
// editor and its pages place them.
#include "ArtKit.h"

namespace art
{
void drawEditorArt (Output& out);
void drawAmpArt (Output& out);
void drawPedalArt (Output& out);
void drawCabArt (Output& out);
void drawRackArt (Output& out);

// 992 x 720 editor frame: background, tab icons, tuner icon and the top bar's controls outlined.
juce::Image editorPreview (const Output& art, bool outlines);

// Each writes its pages' previews (editor frame plus page at its place) into the folder.
void previewAmp (const Output& art, const juce::File& folder);
void previewPedals (const Output& art, const juce::File& folder);
void previewCab (const Output& art, const juce::File& folder);
void previewRack (const Output& art, const juce::File& folder);

// Page previews share this: the editor frame with the page picture at (0, 144).
struct PagePreview
{
    juce::Image image;
    std::unique_ptr<juce::Graphics> g; // draws in page coordinates
    PagePreview (const Output& art, const juce::Image& pageBackground, bool outlines);
    void drawAt (const juce::Image& picture, juce::Rectangle<float> r, float angle = 0.0f);
    void save (const juce::File& file);
};
} // namespace art
