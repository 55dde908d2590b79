/*
 * Loads coastline and state-border polylines from text files, packs them into flat vertex arrays,
 * and draws an animated background for a gridded dataset through an AnimationShader. The
 * constructor loads and packs both outline tables; init then stores the dataset and variables,
 * sets up the shader so frame textures are built on demand, and compiles the background quad into
 * a display list. Coordinate helpers convert grid columns and rows to screen positions and back,
 * using the region extent and the view size from setMapView, and pushMapTransform applies the same
 * mapping to the modelview matrix. The remaining setters forward display switches to the shader
 * and do nothing until it exists.
 */
#include "driftView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "AnimationShader.h"
#include "DataVariable.h"
#include "DisplayLists.h"
#include "ForecastData.h"
#include "Texture.h"

namespace {

// A bad token is shown in the message, but a binary file can hand us a token of any length full of
// terminal control bytes: show a short, printable excerpt.
std::string printableExcerpt(const std::string& token) {
    // At most 40 bytes are shown, each byte outside printable ASCII becomes '?', and "..." marks a
    // cut; a 50-byte token yields 40 characters plus "...".
    constexpr std::size_t kMax = 40;
    std::string shown;
    for (std::size_t i = 0; i < token.size() && i < kMax; ++i) {
        const unsigned char c = static_cast<unsigned char>(token[i]);
        shown += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    if (token.size() > kMax) shown += "...";
    return shown;
}

// Succeeds only if strtof consumed the whole token and the result is finite, so "1.5x", an empty
// token, "inf" and "nan" all fail; value is written even on failure.
bool parseNumber(const std::string& token, float& value) {
    const char* begin = token.c_str();
    char* end = nullptr;
    value = std::strtof(begin, &end);
    return end != begin && *end == '\0' && std::isfinite(value);
}

}  // namespace

// A file that cannot be opened leaves its table empty, and packing an empty table yields no
// outlines to draw.
driftView::driftView(const char* coastPath, const char* statePath) {
    loadConfigFile(coastPath, coastY, coastX, coastCount, coastLengths);
    loadConfigFile(statePath, stateY, stateX, stateCount, stateLengths);
    coastArrays = packOutlines(coastX, coastY, coastCount);
    stateArrays = packOutlines(stateX, stateY, stateCount);
}

driftView::~driftView() {
    displaylists::release(quadList, 1);
}

// Expects polylines, each an identifier token followed by x y pairs and closed by END; an END
// where an identifier is expected ends the file. Returns the number of polylines kept, the same
// value left in count; note that y comes before x in the parameters.
int driftView::loadConfigFile(const char* path, std::vector<std::vector<float>>& y, std::vector<std::vector<float>>& x,
                              int& count, std::vector<unsigned>& lengths) {
    x.clear();
    y.clear();
    lengths.clear();
    lengths.reserve(400);
    count = 0;
    // A null path becomes an empty path, which fails to open and is reported like any missing
    // file.
    std::ifstream in(path ? path : "");
    if (!in) {
        std::fprintf(stderr, "driftView::loadConfigFile() - Can't open file: %s\n", path ? path : "");
        std::fprintf(stderr, "N Lines :%d\n", count);
        return count;
    }

    // One pass over the tokens; the table grows as needed. A polyline with an odd number of
    // coordinates loses the unpaired last one and does not disturb the polylines after it.
    std::string token;
    while (in >> token) {
        if (token == "END") break;
        float value = 0;
        // A non-numeric identifier skips the pair loop entirely, so nothing is kept for it and the
        // bad-token message below ends the load.
        bool bad = !parseNumber(token, value);  // the identifier, otherwise unused
        std::vector<float> xs, ys;
        float pendingX = 0;
        bool havePending = false, closed = false;
        // Example: "7 1 2 3 4 5 END" gives points (1,2) and (3,4); the unpaired 5 is dropped and
        // the polyline counts as closed.
        while (!bad && in >> token) {
            if (token == "END") {
                closed = true;
                break;
            }
            if (!parseNumber(token, value)) {
                bad = true;
            } else if (havePending) {
                xs.push_back(pendingX);
                ys.push_back(value);
                havePending = false;
            } else {
                pendingX = value;
                havePending = true;
            }
        }
        // A polyline closed by END is kept even with no points (length 0); an unclosed one is kept
        // only if it gathered points before a bad token or the end of input.
        if (closed || !xs.empty()) {
            lengths.push_back(static_cast<unsigned>(xs.size()));
            x.push_back(std::move(xs));
            y.push_back(std::move(ys));
            ++count;
        }
        if (bad) {
            std::fprintf(stderr, "driftView::loadConfigFile() - Bad token \"%s\" in %s, keeping the %d lines before it\n",
                         printableExcerpt(token).c_str(), path, count);
            break;
        }
        // Input that ends without END stops the load after keeping what was read.
        if (!closed) break;
    }
    std::fprintf(stderr, "N Lines :%d\n", count);
    return count;
}

void driftView::init(ForecastData* d, DataVariable* const* vars, int n) {
    dataset = d;
    // A null array or a non-positive n gives an empty variable list.
    variables.assign(vars, vars + (vars && n > 0 ? n : 0));
    variableCount = static_cast<int>(variables.size());
    generateBackgroundTextures();
    buildQuad();
}

void driftView::generateBackgroundTextures() {
    if (!dataset || !dataset->isLoaded()) return;
    const int steps = dataset->numTimes();
    // The shader is created only on the first call; later calls reuse it and just reset its frame
    // count.
    if (!shader) shader = std::make_unique<AnimationShader>(steps, variableCount, 0);
    shader->setFrameCount(steps);
    // Built as the clock reaches them: a whole forecast of them is over a hundred megabytes and
    // most of a second to make, and only two steps of two variables are drawn at a time.
    shader->dropFrames();
    // Without shader support the frames are still dropped, but no variables or frame source are
    // set, and drawBackground returns early in that case anyway.
    if (!Shader::isSupported()) return;
    for (int i = 0; i < variableCount; ++i) {
        DataVariable* v = variables[static_cast<size_t>(i)];
        if (!v) continue;
        std::printf("Generating Background %s Textures...\n", v->name().c_str());
        shader->setVariable(v, i);
    }
    // The lambda captures this; the shader is a unique_ptr member of this object, so it cannot
    // outlive the object the lambda refers to.
    shader->setFrameSource([this](int frame, int variable) { return buildFrameTexture(frame, variable); });
}

// Returns nullptr when the dataset is absent or unloaded, the index is out of range, the variable
// is null, or the dataset has no plane for that slot and step; otherwise it normalises the plane
// into a cols × rows float texture.
Texture* driftView::buildFrameTexture(int step, int variable) {
    if (!dataset || !dataset->isLoaded() || variable < 0 || variable >= variableCount) return nullptr;
    DataVariable* v = variables[static_cast<size_t>(variable)];
    if (!v) return nullptr;
    const int rows = dataset->numRows(), cols = dataset->numCols();
    const float* slice = dataset->stepPlane(static_cast<int>(v->slot()), step);
    if (!slice) return nullptr;
    // The scratch buffer is reused across frames, so repeated builds avoid reallocating; the size
    // is computed in size_t.
    frameScratch.resize(static_cast<std::size_t>(rows) * cols);
    v->normalise(frameScratch.data(), slice, rows * cols);
    auto* texture = new Texture(GL_TEXTURE_2D);
    texture->setFloatData2D(cols, rows, frameScratch.data());
    return texture;
}

void driftView::buildQuad() {
    if (!dataset) return;
    // The list id is generated once; later calls recompile the same list.
    if (!quadList) quadList = displaylists::generate(1);
    if (!quadList) return;
    const float c0 = static_cast<float>(dataset->regionColMin()), c1 = static_cast<float>(dataset->regionColMax());
    const float r0 = static_cast<float>(dataset->regionRowMin()), r1 = static_cast<float>(dataset->regionRowMax());
    // Texture coordinates divide by count minus one, so column 0 maps to 0 and the last column to
    // 1; with 100 columns and region columns 10..60, s runs from 10/99 ≈ 0.101 to 60/99 ≈ 0.606. A
    // one-column grid divides by 1 instead of 0.
    const float sc = dataset->numCols() > 1 ? static_cast<float>(dataset->numCols() - 1) : 1.0f;
    const float sr = dataset->numRows() > 1 ? static_cast<float>(dataset->numRows() - 1) : 1.0f;
    glNewList(quadList, GL_COMPILE);
    glBegin(GL_QUADS);
    glTexCoord2f(c0 / sc, r0 / sr);
    glVertex3f(c0, r0, 0.0f);
    glTexCoord2f(c0 / sc, r1 / sr);
    glVertex3f(c0, r1, 0.0f);
    glTexCoord2f(c1 / sc, r1 / sr);
    glVertex3f(c1, r1, 0.0f);
    glTexCoord2f(c1 / sc, r0 / sr);
    glVertex3f(c1, r0, 0.0f);
    glEnd();
    glEndList();
}

void driftView::setMapView(float width, float height) {
    viewWidth = width;
    viewHeight = height;
}

// A region one cell wide or less has no extent to spread; treat it as one cell.
float driftView::scaleX() const {
    // Example: a view width of 800 over region columns 10..60 gives a span of 50 and a scale of 16
    // pixels per column.
    const int span = dataset ? dataset->regionColMax() - dataset->regionColMin() : 0;
    return viewWidth / static_cast<float>(span > 0 ? span : 1);
}

float driftView::scaleY() const {
    const int span = dataset ? dataset->regionRowMax() - dataset->regionRowMin() : 0;
    return viewHeight / static_cast<float>(span > 0 ? span : 1);
}

float driftView::screenX(float col) const {
    const float sx = scaleX(), c0 = dataset ? static_cast<float>(dataset->regionColMin()) : 0.0f;
    // Example with sx 16 and c0 10: column 20 maps to 16 × (10 + 2 − 8) = 64.
    return sx * (col - c0 + 2.0f - 0.5f * sx);
}

float driftView::screenY(float row) const {
    const float sy = scaleY(), r0 = dataset ? static_cast<float>(dataset->regionRowMin()) : 0.0f;
    return sy * (row - r0 + 2.0f - 0.5f * sy);
}

float driftView::gridCol(float x) const {
    const float sx = scaleX(), c0 = dataset ? static_cast<float>(dataset->regionColMin()) : 0.0f;
    // This is the inverse of screenX: with the same numbers, x 64 gives 64/16 + 10 − 2 + 8 = 20.
    return x / sx + c0 - 2.0f + 0.5f * sx;
}

float driftView::gridRow(float y) const {
    const float sy = scaleY(), r0 = dataset ? static_cast<float>(dataset->regionRowMin()) : 0.0f;
    return y / sy + r0 - 2.0f + 0.5f * sy;
}

// This is the same mapping as screenX and screenY, in matrix form. The scale is multiplied in
// first, so each vertex is translated in grid units and then scaled. Every call must be paired
// with popMapTransform, and the matrix mode is left at modelview.
void driftView::pushMapTransform() const {
    const float sx = scaleX(), sy = scaleY();
    const float c0 = dataset ? static_cast<float>(dataset->regionColMin()) : 0.0f;
    const float r0 = dataset ? static_cast<float>(dataset->regionRowMin()) : 0.0f;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glScalef(sx, sy, 1.0f);
    glTranslatef((2.0f - 0.5f * sx) - c0, (2.0f - 0.5f * sy) - r0, 0.0f);
}

void driftView::popMapTransform() const {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void driftView::drawBackground(double t) {
    // Nothing is drawn before init has compiled the quad or created the shader, nor without shader
    // support.
    if (!Shader::isSupported() || !shader || !quadList) return;
    shader->setPosition(static_cast<float>(t));
    // The background is the first thing in the frame, over the cleared black window: blending and
    // depth work would only cost (nothing drawn later lies behind it).
    shader->setOverBlack(true);
    shader->enable();
    // Pushing the enable bits restores the caller's depth-test and blend states after the quad is
    // drawn.
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glCallList(quadList);
    glPopAttrib();
    shader->disable();
}

// Each entry in firsts is a vertex index (floats / 3), as glMultiDrawArrays expects. Polylines
// past count or with no points are skipped, and mismatched x and y lengths are cut to the shorter
// one. Example: lengths 2 and 3 give firsts {0,2}, counts {2,3} and 15 floats.
driftView::OutlineArrays driftView::packOutlines(const std::vector<std::vector<float>>& x,
                                                const std::vector<std::vector<float>>& y, int count) {
    OutlineArrays out;
    const int n = std::min(count, static_cast<int>(std::min(x.size(), y.size())));
    for (int i = 0; i < n; ++i) {
        const std::vector<float>& xs = x[static_cast<size_t>(i)];
        const std::vector<float>& ys = y[static_cast<size_t>(i)];
        const size_t m = std::min(xs.size(), ys.size());
        if (m == 0) continue;
        out.firsts.push_back(static_cast<GLint>(out.points.size() / 3));
        out.counts.push_back(static_cast<GLsizei>(m));
        for (size_t k = 0; k < m; ++k) {
            out.points.push_back(xs[k]);
            out.points.push_back(ys[k]);
            out.points.push_back(0.1f);
        }
    }
    return out;
}

void driftView::drawOutlines(const OutlineArrays& outlines, float width) {
    // The line width is read first and restored afterwards, and the client attribute push restores
    // the vertex-array state, so the caller's GL state is left as it was.
    GLfloat previous = 1.0f;
    glGetFloatv(GL_LINE_WIDTH, &previous);
    glLineWidth(width);
    if (!outlines.counts.empty()) {
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, outlines.points.data());
        glMultiDrawArrays(GL_LINE_STRIP, outlines.firsts.data(), outlines.counts.data(),
                          static_cast<GLsizei>(outlines.counts.size()));
        glPopClientAttrib();
    }
    glLineWidth(previous);
}

void driftView::drawCoast(float width) const { drawOutlines(coastArrays, width); }
void driftView::drawStates(float width) const { drawOutlines(stateArrays, width); }

void driftView::setContourWidth(float w) {
    if (shader) shader->setContourWidth(w);
}

// While shading is on, method 3 is forced and the earlier method is saved; switching on twice
// keeps the first saved method. Switching off restores methodBeforeShading even if shading was
// never switched on.
void driftView::setShading(bool on) {
    if (!shader) return;
    if (on) {
        if (shader->getMethod() == 3) return;
        methodBeforeShading = shader->getMethod();
        shader->setMethod(3);
    } else {
        shader->setMethod(methodBeforeShading);
    }
}

// The method cycles 1, 2, 3, 1; any value above 3 wraps to 1, and 0 is returned when there is no
// shader.
int driftView::cycleMethod() {
    if (!shader) return 0;
    int m = shader->getMethod() + 1;
    if (m > 3) m = 1;
    shader->setMethod(m);
    return m;
}

int driftView::cycleColourVariable() { return shader ? shader->cyclePrimary(1) : 0; }
int driftView::cycleTextureVariable() { return shader ? shader->cycleSecondary(1) : 0; }

// The requested index is returned whether or not a shader was there to apply it.
int driftView::setColourVariable(int i) {
    if (shader) shader->setPrimary(i);
    return i;
}

int driftView::setTextureVariable(int i) {
    if (shader) shader->setSecondary(i);
    return i;
}

// Returns false when there is no shader.
bool driftView::toggleContours() { return shader ? shader->toggleContours() : false; }

void driftView::setContours(bool on) {
    if (shader) shader->setContours(on);
}

void driftView::setContourType(int k) {
    if (shader) shader->setContourType(k);
}

void driftView::setShowTexture(bool on) {
    if (shader) shader->setShowTexture(on);
}
