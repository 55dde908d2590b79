// The read-out panel's arithmetic: where a click lands on the grid, where the panel opens, how long
// it stays and what its lines say.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DataSummary.h"
#include "DataVariable.h"
#include "Fixtures.h"
#include "ForecastData.h"

namespace {

// Stands in for the panel's cursor mark: it keeps the last row and column it was given and counts
// the placements, so the tests can check where the panel put the cursor and how often. Its draw
// does nothing.
struct RecordingMark : CursorMark {
    int row = -1, col = -1, placed = 0;
    void setPosition(int r, int c) override {
        row = r;
        col = c;
        ++placed;
    }
    void draw() override {}
};

// A small forecast (24 x 18 grid, three steps) with the region rows 2 ... 15, columns 3 ... 21.
class ReadoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = dir.file("forecast.nc");
        testsupport::writeForecast(path, forecastwriter::makeSampleForecast(testsupport::smallForecast()));
        ASSERT_TRUE(data.load(path.c_str()));
        // The arguments give the row range, then the column range. So the region spans 13 rows (2
        // to 15) and 18 column steps (3 to 21), and the click arithmetic below scales by these
        // spans.
        data.setRegion(2, 15, 3, 21);
        // With Fahrenheit and millibar as display units, the read-out converts from the stored
        // kelvin and pascal. The pressure line below is checked as pascal divided by 100.
        temperature.setDisplayUnit(UNIT_FAHRENHEIT);
        pressure.setDisplayUnit(UNIT_MILLIBAR);
        // Confirms the region was kept as given; the grid is 24 columns wide, so column 21 lies
        // inside it.
        ASSERT_EQ(data.regionColMax(), 21);
        auto m = std::make_unique<RecordingMark>();
        // The raw pointer is taken before ownership moves into the panel, and it stays valid as
        // long as the panel does.
        mark = m.get();
        DataVariable* vars[] = {&temperature, &pressure};
        // Two variables give four lines: position, one line per variable, then wind direction.
        panel = std::make_unique<DataSummary>(data, vars, 2, std::move(m));
        // Makes the panel 150 wide and 100 tall, the sizes used by the placement arithmetic in the
        // next test.
        panel->setGeometry(-150, -100, 150, 100);
        // Pointer positions are scaled against this 200 by 100 window: x runs across the region's
        // columns, and y runs down its rows from the first row at y = 0.
        panel->setWindowSize(200, 100);
    }

    testsupport::TempDir dir;
    ForecastData data;
    DataVariable temperature{UNIT_KELVIN, "Temperature", TEMPERATURE, "Temp (F)"};
    DataVariable pressure{UNIT_PASCAL, "Pressure", PRESSURE, "Pres (mb)"};
    RecordingMark* mark = nullptr;
    std::unique_ptr<DataSummary> panel;
};

TEST_F(ReadoutTest, ClickMapsThePointerOntoTheDisplayedRegion) {
    panel->handleMouse(NoButton, Moved, 100, 50);
    EXPECT_EQ(mark->placed, 0) << "passive motion opens nothing";
    // A level of 0 means no panel is showing before the first click.
    EXPECT_FLOAT_EQ(panel->getLevel(), 0);

    // The window's corner (0, 0) maps to the region's first column and first row.
    EXPECT_FALSE(panel->handleMouse(LeftButton, Pressed, 0, 0)) << "the read-out never consumes";
    EXPECT_EQ(panel->getColumn(), 3);
    EXPECT_EQ(panel->getRow(), 2);
    EXPECT_EQ(mark->col, 3);
    EXPECT_EQ(mark->row, 2);

    // Window centre: (3 + 21) / 2 = 12 and 2 + 6.5 truncated = 8.
    panel->handleMouse(LeftButton, Released, 100, 50);
    EXPECT_EQ(panel->getColumn(), 12);
    EXPECT_EQ(panel->getRow(), 8);
    // 3 + 0.25 * 18 = 7.5 and 2 + 0.25 * 13 = 5.25, both truncated.
    panel->handleMouse(NoButton, Dragged, 50, 25);
    EXPECT_EQ(panel->getColumn(), 7);
    EXPECT_EQ(panel->getRow(), 5);
    EXPECT_EQ(mark->placed, 3);
    // Each click or drag sets the level to 5, the value the fade test counts down from.
    EXPECT_FLOAT_EQ(panel->getLevel(), 5);

    // A drag that leaves the window stays on the region's edge.
    panel->handleMouse(NoButton, Dragged, -40, 130);
    // x = -40 would fall left of column 3 and y = 130 past row 15, so both are clamped to the
    // region.
    EXPECT_EQ(panel->getColumn(), 3);
    EXPECT_EQ(panel->getRow(), 15);
    // Without a window size a click cannot be placed.
    panel->setWindowSize(0, 0);
    // The drag to (-40, 130) was the fourth placement, and this click must leave the count at 4.
    panel->handleMouse(LeftButton, Pressed, 100, 50);
    EXPECT_EQ(mark->placed, 4);
}

TEST_F(ReadoutTest, PanelOpensBesideThePointerAndFlipsAtTheEdges) {
    panel->setWindowSize(800, 600);
    panel->handleMouse(LeftButton, Pressed, 200, 300);
    // Upper-left corner 10 px right of and below the pointer.
    EXPECT_FLOAT_EQ(panel->x, 210);
    EXPECT_FLOAT_EQ(panel->y + panel->height, 290);

    // 700 + 10 + 150 = 860 passes the right edge, so the panel opens left of the pointer instead:
    // 700 - 10 - 150 = 540.
    panel->handleMouse(LeftButton, Pressed, 700, 300);  // 710 + 150 would cross x = 800
    EXPECT_FLOAT_EQ(panel->x, 540);
    // The top would sit at 40, so the bottom would reach 40 - 100 = -60. The panel flips above the
    // pointer with its bottom at 50 + 10 = 60.
    panel->handleMouse(LeftButton, Pressed, 200, 50);  // would reach below y = 0
    EXPECT_FLOAT_EQ(panel->y, 60);
    // x = 799 - 10 - 150 = 639 and y = 1 + 10 = 11.
    panel->handleMouse(LeftButton, Pressed, 799, 1);  // bottom right corner: both flip
    EXPECT_FLOAT_EQ(panel->x, 639);
    EXPECT_FLOAT_EQ(panel->y, 11);

    // A window too small for the panel on either side: pinned to the lower-left corner.
    panel->setWindowSize(120, 80);
    // Both sides fail here: the left side gives 60 - 160 = -100, and the upper side puts the top
    // at 40 + 10 + 100 = 150, above 80. So x and y are pinned to 0.
    panel->handleMouse(LeftButton, Pressed, 60, 40);
    EXPECT_FLOAT_EQ(panel->x, 0);
    EXPECT_FLOAT_EQ(panel->y, 0);
}

TEST_F(ReadoutTest, StaysFullyVisibleThenFadesAndHoverBringsItBack) {
    panel->setWindowSize(800, 600);
    panel->handleMouse(LeftButton, Pressed, 200, 300);
    int frames = 0;
    // advanceLevel returns false once the panel has faded out. The 5000-frame cap stops the loop
    // if it never does.
    while (panel->advanceLevel() && frames < 5000) {
        ++frames;
        // The level falls from 5 to 0 over about 1000 frames, 0.005 per frame, so after 799 frames
        // it is still 1.005.
        if (frames == 799) {
            EXPECT_GE(panel->getLevel(), 1.0f) << "full opacity for 800 frames";
        }
    }
    EXPECT_NEAR(frames, 1000, 1);
    EXPECT_FLOAT_EQ(panel->getLevel(), 0);

    // Strictly inside the panel (210 ... 360 x 190 ... 290).
    panel->handleMouse(NoButton, Moved, 210, 250);
    EXPECT_FALSE(panel->isHovered()) << "the edge is outside";
    panel->handleMouse(NoButton, Moved, 211, 250);
    EXPECT_TRUE(panel->isHovered());
    // While hovered, the level rises by 0.05 per frame from 0, and advanceLevel keeps returning
    // true.
    EXPECT_TRUE(panel->advanceLevel());
    EXPECT_NEAR(panel->getLevel(), 0.05f, 1e-6);
    // 201 steps of 0.05 would pass 10, but the level stops at 4, reached after 80 steps.
    for (int i = 0; i < 200; ++i) panel->advanceLevel();
    EXPECT_FLOAT_EQ(panel->getLevel(), 4);
    EXPECT_EQ(mark->placed, 1) << "hovering does not move the cursor";
}

TEST_F(ReadoutTest, LinesListPositionEveryVariableAndWindDirection) {
    panel->handleMouse(LeftButton, Pressed, 100, 50);  // column 12, row 8
    ASSERT_EQ(panel->lineCount(), 4);
    EXPECT_EQ(panel->lineText(0), "Position: (12, 8)");

    const int rows = data.numRows(), cols = data.numCols();
    auto gridValue = [&](int slot, int step) {
        // Slot values are laid out by step, then row, then column. Row 8, column 12 at step s is
        // (s * rows + 8) * cols + 12.
        return data.slotValue(slot, (static_cast<std::size_t>(step) * rows + 8) * cols + 12);
    };
    char expected[128];
    for (int step = 0; step < 2; ++step) {
        // Nothing on the panel is called between steps, so each lineText call must read the
        // current time itself.
        data.setTime(step);  // the read-out follows the clock
        std::snprintf(expected, sizeof expected, "Pres (mb): %.4g", gridValue(PRESSURE, step) / 100.0f);
        EXPECT_EQ(panel->lineText(2), expected);
        std::snprintf(expected, sizeof expected, "Wind dir.(U, V): %.2f, %.2f", gridValue(WIND_DIR_X, step),
                      gridValue(WIND_DIR_Y, step));
        EXPECT_EQ(panel->lineText(3), expected);
    }
    // Without this, the loop could pass on a point whose pressure is the same at both steps.
    EXPECT_NE(gridValue(PRESSURE, 0), gridValue(PRESSURE, 1)) << "the sample should move between steps";
}

TEST(ReadoutLines, MissingValuesInEitherBlendedStepReadAsDashes) {
    // Precipitation is all fill at the first step (as NAM's is); at the point (row 8, column 12)
    // the pressure is missing at step 1 and the 10 m wind at step 2.
    testsupport::TempDir dir;
    forecastwriter::Dataset ds = forecastwriter::makeSampleForecast(testsupport::smallForecast());
    // point = 8 * 24 + 12 = 204, so step 1 is index 432 + 204 = 636 and step 2 is 864 + 204 =
    // 1068.
    const std::size_t rows = 18, cols = 24, point = 8 * cols + 12;
    ds.find("PRMSL_meansealevel")->floats[1 * rows * cols + point] = 9.999e20f;
    ds.find("UGRD_10maboveground")->floats[2 * rows * cols + point] = 9.999e20f;
    const std::string path = dir.file("forecast.nc");
    testsupport::writeForecast(path, ds);
    ForecastData data;
    ASSERT_TRUE(data.load(path.c_str()));
    DataVariable precipitation(UNIT_INCH, "Precipitation", PRECIPITATION, "Prec (in.)");
    DataVariable pressure(UNIT_PASCAL, "Pressure", PRESSURE, "Pres (mb)");
    DataVariable wind(UNIT_METRES_PER_SECOND, "Wind speed", WIND_SPEED, "Wind (kts)");
    DataVariable* vars[] = {&precipitation, &pressure, &wind};
    // The panel is built without a cursor mark, which a click must tolerate.
    DataSummary panel(data, vars, 3, nullptr);
    panel.setWindowSize(200, 100);
    // No region is set, so the whole grid is mapped: 104.5 / 200 * 23 = 12.0175 and 50 / 100 * 17
    // = 8.5, truncated to 12 and 8.
    panel.handleMouse(LeftButton, Pressed, 104.5f, 50);  // the whole grid: column 12.01, row 8.5
    ASSERT_EQ(panel.getColumn(), 12);
    ASSERT_EQ(panel.getRow(), 8);

    const auto lines = [&](double t) {
        data.setTime(t);
        std::vector<bool> dashes;
        for (int k = 1; k <= 4; ++k) dashes.push_back(panel.lineText(k).find(": --") != std::string::npos);
        return dashes;
    };
    // Lines: precipitation, pressure, wind speed, wind direction.
    EXPECT_EQ(lines(0), (std::vector<bool>{true, false, false, false}));
    // A half step blends two steps, so a point missing at either one dashes the line: at 0.5
    // precipitation (step 0) and pressure (step 1); at 1.5 pressure (step 1) and the wind (step
    // 2).
    EXPECT_EQ(lines(0.5), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(lines(1), (std::vector<bool>{false, true, false, false}));
    // Wind speed and direction both come from the 10 m U and V, so one missing U component dashes
    // both lines.
    EXPECT_EQ(lines(1.5), (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(lines(2), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(panel.lineText(4), "Wind dir.(U, V): --");
    data.setTime(0);
    EXPECT_EQ(panel.lineText(1), "Prec (in.): --");
}

TEST(ReadoutLines, SixVariablesGiveEightLinesValuesKeepFourSignificantDigits) {
    // An unloaded forecast is enough, since the line count and layout do not depend on data.
    ForecastData empty;
    DataVariable v(UNIT_PERCENT, "Cloud Cover", CLOUD_COVER, "Clouds (%)");
    DataVariable* six[] = {&v, &v, &v, &v, &v, &v};
    DataSummary panel(empty, six, 6, nullptr);
    ASSERT_EQ(panel.lineCount(), 8);
    // The lines start at 0.7 and step down by 0.225 each.
    const float ys[] = {0.7f, 0.475f, 0.25f, 0.025f, -0.2f, -0.425f, -0.65f, -0.875f};
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(panel.lineY(k), ys[k], 1e-5) << "line " << k;

    // The values are formatted with %.4g. 1013.25 keeps four significant digits, 0.000123 fits as
    // it is, and 12345.6 needs five digits before the point, so it switches to exponent form
    // rounded to 1.235.
    EXPECT_EQ(DataSummary::valueLine("Pres (mb)", 1013.25f), "Pres (mb): 1013");
    EXPECT_EQ(DataSummary::valueLine("Prec (in.)", 0.000123f), "Prec (in.): 0.000123");
    EXPECT_EQ(DataSummary::valueLine("X", 12345.6f), "X: 1.235e+04");
}

}  // namespace
