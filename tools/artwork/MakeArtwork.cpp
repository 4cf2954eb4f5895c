// Draws every picture of the editor and its pages and writes them as PNG into <Resources>/images.
// With a second folder it also writes review previews: the editor on each page with the controls
// of the layout tables outlined.
#include "Pages.h"

#include <iostream>

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: KestrumMakeArtwork <Resources folder> [<preview folder>]\n";
        return 2;
    }
    const juce::File resources (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! art::loadFonts (resources.getChildFile ("fonts")))
    {
        std::cerr << "cannot read the fonts in " << resources.getChildFile ("fonts").getFullPathName() << "\n";
        return 1;
    }

    art::Output out;
    art::drawEditorArt (out);
    art::drawAmpArt (out);
    art::drawPedalArt (out);
    art::drawCabArt (out);
    art::drawRackArt (out);

    const auto folder = resources.getChildFile ("images");
    folder.createDirectory();
    for (auto& [name, image] : out.images)
    {
        if (! writePng (image, folder.getChildFile (name)))
        {
            std::cerr << "cannot write " << name << "\n";
            return 1;
        }
        std::cout << name << " " << image.getWidth() << " x " << image.getHeight() << "\n";
    }

    if (argc > 2)
    {
        const juce::File previews (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
        previews.createDirectory();
        writePng (art::editorPreview (out, true), previews.getChildFile ("editor.png"));
        art::previewAmp (out, previews);
        art::previewPedals (out, previews);
        art::previewCab (out, previews);
        art::previewRack (out, previews);
    }
    return 0;
}
