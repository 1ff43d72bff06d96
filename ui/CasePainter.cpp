#include "CasePainter.h"

namespace velmora {

namespace {

using Rect = juce::Rectangle<float>;

constexpr juce::uint32 ink = 0xff2a1d12;
constexpr juce::uint32 lightParchment = 0xfff3e9c9;
constexpr juce::uint32 parchment = 0xffe9dbb2;
constexpr juce::uint32 deepParchment = 0xffd8c58f;
constexpr juce::uint32 bronze = 0xff8a6a22;
constexpr juce::uint32 gold = 0xffd2ad56;
constexpr juce::uint32 lightGold = 0xffeacf84;
constexpr juce::uint32 oxblood = 0xff5c2320;
constexpr juce::uint32 vermilion = 0xffad342a;
constexpr juce::uint32 walnutLight = 0xff4a2f19;
constexpr juce::uint32 walnutDark = 0xff2e1b0e;
constexpr juce::uint32 walnutFigure = 0xff6b4727;
constexpr juce::uint32 roseGround = 0xff140d07;
constexpr juce::uint32 railGround = 0xff22140a;
constexpr juce::uint32 leafGreen = 0xff467a62;
constexpr juce::uint32 flowerBlue = 0xff2d4b7e;

const char* const bookFace = "Palatino Linotype";

juce::Colour colour(juce::uint32 argb)
{
    return juce::Colour(argb);
}

// The point at distance d and angle a, clockwise from twelve o'clock.
juce::Point<float> polar(float cx, float cy, float d, float a)
{
    return {cx + d * std::sin(a), cy - d * std::cos(a)};
}

void fillDisc(juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    g.fillEllipse(centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter);
}

// Four round petals about a centre (up, right, down, left), then a heart.
void drawFourPetals(juce::Graphics& g, juce::Point<float> centre, float petalDiameter, float petalDistance,
                    juce::Colour petalColour, float heartDiameter, juce::Colour heartColour)
{
    g.setColour(petalColour);
    for (int j = 0; j < 4; ++j)
        fillDisc(g, polar(centre.x, centre.y, petalDistance, juce::MathConstants<float>::halfPi * (float) j),
                 petalDiameter);
    g.setColour(heartColour);
    fillDisc(g, centre, heartDiameter);
}

void drawWoodGrain(juce::Graphics& g, Rect r)
{
    g.setGradientFill(juce::ColourGradient(colour(walnutLight), r.getX(), r.getY(), colour(walnutDark), r.getX(),
                                           r.getBottom(), false));
    g.fillRect(r);

    juce::Random random(1575);
    for (int line = 0;; ++line) {
        const float y0 = r.getY() + 1.3f * (float) line;
        if (y0 >= r.getBottom())
            break;

        const float alpha = 0.02f + 0.07f * random.nextFloat();
        const float amplitude = 1.5f + 3.0f * random.nextFloat();
        const float phase = 6.28f * random.nextFloat();
        const float frequency = 0.004f + 0.01f * random.nextFloat();

        juce::Path grain;
        grain.startNewSubPath(r.getX(), y0);
        for (float x = r.getX(); x <= r.getRight(); x += 24.0f)
            grain.lineTo(x, y0 + amplitude * std::sin(x * frequency + phase));

        g.setColour((random.nextBool() ? juce::Colours::black : colour(walnutFigure)).withAlpha(alpha));
        g.strokePath(grain, juce::PathStrokeType(0.6f + random.nextFloat()));
    }
}

void drawLidPanel(juce::Graphics& g, Rect r)
{
    g.setColour(colour(oxblood));
    g.fillRect(r);

    juce::Random random(42);
    for (int i = 0; i < 2500; ++i) {
        g.setColour(juce::Colours::black.withAlpha(0.04f * random.nextFloat()));
        const float y = r.getY() + random.nextFloat() * r.getHeight();
        const float x = r.getX() + random.nextFloat() * r.getWidth();
        g.fillEllipse(x, y, 2.0f, 2.0f);
    }

    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(r.toNearestInt());

    // The gilt lattice: diagonals both ways, 30 pixels apart.
    g.setColour(colour(gold).withAlpha(0.45f));
    for (float x0 = r.getX() - r.getHeight(); x0 < r.getRight() + r.getHeight(); x0 += 30.0f) {
        g.drawLine(x0, r.getY(), x0 + r.getHeight(), r.getBottom(), 1.0f);
        g.drawLine(x0 + r.getHeight(), r.getY(), x0, r.getBottom(), 1.0f);
    }

    // A rosette in every lattice cell, alternate columns offset by half a cell.
    for (float y0 = r.getY(); y0 < r.getBottom() + 30.0f; y0 += 30.0f) {
        for (float x0 = r.getX(); x0 < r.getRight() + 30.0f; x0 += 30.0f) {
            const int k = juce::roundToInt((x0 - r.getX()) / 30.0f);
            const juce::Point<float> centre(x0 + 15.0f, (k % 2 == 0) ? y0 + 15.0f : y0);
            drawFourPetals(g, centre, 3.78f, 2.31f, colour(parchment).withAlpha(0.55f), 1.848f,
                           colour(gold).withAlpha(0.8f));
        }
    }
}

}  // namespace

void drawRose(juce::Graphics& g, float cx, float cy, float radius)
{
    g.setColour(colour(roseGround));
    g.fillEllipse(cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
    g.setColour(colour(gold));
    g.drawEllipse(cx - radius, cy - radius, 2.0f * radius, 2.0f * radius, 3.0f);

    const float inner = 0.88f * radius;
    g.setColour(colour(bronze));
    g.drawEllipse(cx - inner, cy - inner, 2.0f * inner, 2.0f * inner, 1.2f);

    for (int j = 0; j < 12; ++j) {
        const float a = (float) j * 6.2832f / 12.0f;
        juce::Path petal;
        petal.addEllipse(-0.13f * radius, -0.8f * radius, 0.26f * radius, 0.56f * radius);
        petal.applyTransform(juce::AffineTransform::rotation(a).translated(cx, cy));
        g.setColour(colour(gold).withAlpha(0.92f));
        g.fillPath(petal);
        g.setColour(colour(bronze));
        g.strokePath(petal, juce::PathStrokeType(0.8f));

        g.setColour(colour(gold));
        fillDisc(g, polar(cx, cy, 0.84f * radius, a + 0.2618f), 0.09f * radius);
    }

    juce::Path boss;
    boss.addStar({cx, cy}, 8, 0.09f * radius, 0.22f * radius, 0.0f);
    g.setColour(colour(lightGold));
    g.fillPath(boss);
    g.setColour(colour(bronze));
    g.strokePath(boss, juce::PathStrokeType(0.8f));
}

namespace {

// A gilt word of the name. tweakIndex >= 0 moves every glyph after that index 1.12
// pixels to the left, closing a gap that the face leaves there.
void drawTitleWord(juce::Graphics& g, const juce::String& text, Rect area, bool rightAligned, int tweakIndex)
{
    const auto font = juce::Font("Garamond", 44.0f, juce::Font::bold).withExtraKerningFactor(0.01f);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    if (tweakIndex >= 0 && tweakIndex + 1 < glyphs.getNumGlyphs())
        glyphs.moveRangeOfGlyphs(tweakIndex + 1, -1, -1.12f, 0.0f);

    const auto bounds = glyphs.getBoundingBox(0, -1, true);
    const float x = rightAligned ? area.getRight() - bounds.getWidth() : area.getX();
    const float baseline = area.getCentreY() + (font.getAscent() - font.getDescent()) / 2.0f;
    const auto placed = juce::AffineTransform::translation(x, baseline);

    // The black layer darkens only the smoothed edges of the gold letters.
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    glyphs.draw(g, placed);
    g.setColour(colour(lightGold));
    glyphs.draw(g, placed);
}

juce::Path textOutline(const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath(outline);
    return outline;
}

// One word of the lid's inscription in the current colour, its outline's vertical
// middle on y 48 and one of its sides on edgeX.
void drawInscriptionWord(juce::Graphics& g, const juce::String& text, float edgeX, bool rightAligned)
{
    const auto outline = textOutline(text, juce::Font(bookFace, 13.0f, juce::Font::plain).withExtraKerningFactor(0.08f));
    const auto bounds = outline.getBounds();
    const float dx = rightAligned ? edgeX - bounds.getRight() : edgeX - bounds.getX();
    g.fillPath(outline, juce::AffineTransform::translation(dx, 48.0f - bounds.getCentreY()));
}

// Text in the current colour whose letters' outline is centred exactly in the area.
void drawCentredText(juce::Graphics& g, const juce::String& text, const juce::Font& font, Rect area)
{
    const auto outline = textOutline(text, font);
    const auto offset = area.getCentre() - outline.getBounds().getCentre();
    g.fillPath(outline, juce::AffineTransform::translation(offset.x, offset.y));
}

void drawSectionPanel(juce::Graphics& g, Rect r, const juce::String& heading, const juce::String& latin)
{
    g.setColour(juce::Colours::black.withAlpha(0.4f));
    g.fillRoundedRectangle(r.getX() + 2.5f, r.getY() + 3.5f, r.getWidth(), r.getHeight(), 4.0f);

    g.setGradientFill(juce::ColourGradient(colour(lightParchment), r.getX(), r.getY(), colour(deepParchment),
                                           r.getRight(), r.getBottom(), false));
    g.fillRoundedRectangle(r, 4.0f);

    const int x = (int) r.getX();
    juce::Random random(x > 0 ? x : 7);
    for (int i = 0; i < 260; ++i) {
        g.setColour(colour(bronze).withAlpha(0.05f * random.nextFloat()));
        const float u = random.nextFloat();
        const float v = random.nextFloat();
        const float sy = r.getY() + random.nextFloat() * r.getHeight();
        const float sx = r.getX() + random.nextFloat() * r.getWidth();
        g.fillEllipse(sx, sy, 1.0f + 3.0f * v, 1.0f + 2.0f * u);
    }

    g.setColour(colour(ink));
    g.drawRoundedRectangle(r, 4.0f, 1.4f);
    g.setColour(colour(bronze));
    g.drawRoundedRectangle({r.getX() + 5.0f, r.getY() + 5.0f, juce::jmax(0.0f, r.getWidth() - 10.0f),
                            juce::jmax(0.0f, r.getHeight() - 10.0f)},
                           2.0f, 1.2f);
    g.setColour(colour(gold));
    g.drawRoundedRectangle({r.getX() + 7.5f, r.getY() + 7.5f, juce::jmax(0.0f, r.getWidth() - 15.0f),
                            juce::jmax(0.0f, r.getHeight() - 15.0f)},
                           1.0f, 0.7f);

    const float inset = 6.2f;
    for (const auto corner : {juce::Point<float>(r.getX() + inset, r.getY() + inset),
                              juce::Point<float>(r.getRight() - inset, r.getY() + inset),
                              juce::Point<float>(r.getX() + inset, r.getBottom() - inset),
                              juce::Point<float>(r.getRight() - inset, r.getBottom() - inset)})
        drawFourPetals(g, corner, 3.24f, 1.98f, colour(vermilion), 1.584f, colour(gold));

    g.setColour(colour(ink));
    g.setFont(juce::Font(bookFace, 15.0f, juce::Font::bold).withExtraKerningFactor(0.14f));
    g.drawText(heading.toUpperCase(), Rect(r.getX(), r.getY() + 11.0f, r.getWidth(), 20.0f),
               juce::Justification::centred, true);

    g.setColour(colour(bronze));
    g.setFont(juce::Font(bookFace, 11.5f, juce::Font::italic));
    g.drawText(latin, Rect(r.getX(), r.getY() + 29.0f, r.getWidth(), 14.0f), juce::Justification::centred, true);

    const float y = r.getY() + 49.0f;
    const float x1 = r.getX() + 22.0f;
    const float x2 = r.getRight() - 22.0f;
    g.setColour(colour(bronze));
    g.drawLine(x1, y, x2, y, 1.0f);
    g.setColour(colour(gold));
    g.drawLine(x1, y + 2.0f, x2, y + 2.0f, 0.7f);

    const float m = (x1 + x2) / 2.0f;
    juce::Path lozenge;
    lozenge.startNewSubPath(m - 5.0f, y + 1.0f);
    lozenge.lineTo(m, y - 4.0f);
    lozenge.lineTo(m + 5.0f, y + 1.0f);
    lozenge.lineTo(m, y + 6.0f);
    lozenge.closeSubPath();
    g.setColour(colour(gold));
    g.fillPath(lozenge);
    g.setColour(colour(ink).withAlpha(0.7f));
    g.strokePath(lozenge, juce::PathStrokeType(0.8f));
}

// A painted garland: a wavy stem, leaves on alternate sides, a flower on every
// third leaf in red, white and blue by turns.
void drawVine(juce::Graphics& g, Rect r)
{
    const float mid = r.getCentreY();
    const float amplitude = 0.28f * r.getHeight();
    const auto stemAt = [&](float x) { return mid + amplitude * std::sin(0.11f * (x - r.getX())); };

    juce::Path stem;
    stem.startNewSubPath(r.getX(), mid);
    for (float x = r.getX(); x <= r.getRight(); x += 3.0f)
        stem.lineTo(x, stemAt(x));
    g.setColour(colour(leafGreen).darker(0.3f));
    g.strokePath(stem, juce::PathStrokeType(1.6f));

    const juce::uint32 flowerColours[] = {vermilion, parchment, flowerBlue};

    for (int i = 0;; ++i) {
        const float x = r.getX() + 10.0f + 17.0f * (float) i;
        if (x >= r.getRight() - 6.0f)
            break;
        const float y = stemAt(x);
        const float side = (i % 2 == 1) ? 1.0f : -1.0f;

        juce::Path leaf;
        leaf.addEllipse(-2.6f, -8.0f, 5.2f, 10.0f);
        leaf.applyTransform(juce::AffineTransform::rotation(0.9f * side).translated(x, y));
        g.setColour(colour(leafGreen));
        g.fillPath(leaf);

        if (i % 3 == 1) {
            const juce::Point<float> centre(x + 8.0f, y - 7.0f * side);
            g.setColour(colour(ink).withAlpha(0.5f));
            fillDisc(g, centre.translated(0.0f, 1.0f), 10.8f);

            g.setColour(colour(flowerColours[(i / 3) % 3]));
            for (int k = 0; k < 5; ++k)
                fillDisc(g, polar(centre.x, centre.y, 3.24f, 1.2566f * (float) k), 5.4f);

            g.setColour(colour(gold));
            fillDisc(g, centre, 3.6f);
            g.setColour(colour(ink).withAlpha(0.6f));
            g.drawEllipse(centre.x - 1.8f, centre.y - 1.8f, 3.6f, 3.6f, 0.7f);
        }
    }
}

}  // namespace

void drawCase(juce::Graphics& g, float width, float height)
{
    drawWoodGrain(g, {0.0f, 0.0f, width, height});

    // The lid: shadow, printed paper, triple gilt border.
    g.setColour(juce::Colours::black.withAlpha(0.45f));
    g.fillRect(13.0f, 14.0f, 1020.0f, 98.0f);
    drawLidPanel(g, {10.0f, 10.0f, 1020.0f, 98.0f});
    g.setColour(colour(ink));
    g.drawRect(Rect(10.0f, 10.0f, 1020.0f, 98.0f), 2.0f);
    g.setColour(colour(gold));
    g.drawRect(Rect(15.0f, 15.0f, 1010.0f, 88.0f), 1.5f);
    g.setColour(colour(bronze));
    g.drawRect(Rect(18.0f, 18.0f, 1004.0f, 82.0f), 0.8f);

    // The name band with the rose between the two words.
    g.setColour(colour(oxblood).darker(0.5f).withAlpha(0.8f));
    g.fillRoundedRectangle(26.0f, 26.0f, 988.0f, 44.0f, 3.0f);
    drawRose(g, 520.0f, 52.0f, 34.0f);
    drawTitleWord(g, "Dulvane", {148.0f, 26.0f, 320.0f, 52.0f}, true, -1);
    drawTitleWord(g, "Single", {572.0f, 26.0f, 320.0f, 52.0f}, false, 2);

    g.setColour(colour(parchment));
    drawInscriptionWord(g, "VELMORAE", 34.0f, false);
    drawInscriptionWord(g, "ANNO MDLXXV", 1006.0f, true);

    // The motto ribbon.
    const Rect ribbon(285.0f, 83.0f, 470.0f, 18.0f);
    g.setColour(colour(parchment));
    g.fillRect(ribbon);
    g.setColour(colour(ink));
    g.drawRect(ribbon, 1.0f);
    drawCentredText(g, "MVSICA LAETITIAE COMES MEDICINA DOLORVM",
                    juce::Font(bookFace, 12.0f, juce::Font::bold).withExtraKerningFactor(0.1f), ribbon);

    drawSectionPanel(g, {10.0f, 118.0f, 246.0f, 270.0f}, "Tuning", "Temperatura");
    drawSectionPanel(g, {268.0f, 118.0f, 246.0f, 270.0f}, "Voice", "Vox");
    drawSectionPanel(g, {526.0f, 118.0f, 246.0f, 270.0f}, "Ambient", "Ambiens");
    drawSectionPanel(g, {784.0f, 118.0f, 246.0f, 270.0f}, "Convolution", "Resonantia");

    // The rail above the keys, with its garlands and motto.
    const Rect rail(10.0f, 396.0f, 1020.0f, 44.0f);
    g.setColour(colour(railGround));
    g.fillRect(rail);
    g.setColour(colour(gold));
    g.drawRect(rail, 1.5f);
    g.setColour(colour(bronze));
    g.drawRect(Rect(13.0f, 399.0f, 1014.0f, 38.0f), 0.8f);
    drawVine(g, {22.0f, 401.0f, 380.0f, 34.0f});
    drawVine(g, {638.0f, 401.0f, 380.0f, 34.0f});
    g.setColour(colour(lightGold));
    drawCentredText(g, "ACTA VIRUM PROBAT", juce::Font(bookFace, 17.0f, juce::Font::bold).withExtraKerningFactor(0.2f),
                    rail);

    // The frame around the keyboard, which covers (10, 448, 1020, 150).
    g.setColour(colour(ink));
    g.drawRect(Rect(9.0f, 447.0f, 1022.0f, 152.0f), 1.5f);
}

juce::Image renderCase(int width, int height)
{
    juce::Image image(juce::Image::ARGB, 2 * width, 2 * height, true);
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        drawCase(g, (float) width, (float) height);
    }
    return image;
}

}  // namespace velmora
