// Loading: derived winds, means, missing points, accepted formats, and bad files that must leave the
// loaded forecast untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include <netcdf.h>

#include "Fixtures.h"
#include "ForecastData.h"

using forecastwriter::Dataset;
using forecastwriter::ElementType;
using testsupport::TempDir;

namespace {

// The fill value the sample writer stores for missing points. The first load test checks that the
// forecast reports this same value as its missing value.
constexpr float kFill = 9.999e20f;

// The first n values of a slot, stored or worked out, for comparing whole fields.
std::vector<float> slotValues(const ForecastData& fc, int slot, size_t n) {
    // Reads through slotValue, so slots the loader works out, such as wind speed and direction,
    // are compared the same way as slots read from the file.
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = fc.slotValue(slot, i);
    return v;
}
bool sameValues(const ForecastData& a, const ForecastData& b, int slot, size_t n) {
    const std::vector<float> x = slotValues(a, slot, n), y = slotValues(b, slot, n);
    // Compares bit patterns, not float equality: a NaN matches only an identical NaN, and 0
    // differs from -0. So two loads must agree exactly.
    return std::memcmp(x.data(), y.data(), n * sizeof(float)) == 0;
}

// The defaults give 10 columns, 8 rows and 3 steps, 240 values per field. The at() helper and the
// mean checks below assume this shape.
Dataset smallSample(int nx = 10, int ny = 8, int steps = 3) {
    return forecastwriter::makeSampleForecast(testsupport::smallForecast(nx, ny, steps));
}

// A 64-bit-offset file whose header declares 1000 steps of a 10000 x 10000 grid (over 5 TB of
// forecast in memory). Only one value is written, so the file is sparse and takes no disk space.
void writeHugeHeader(const std::string& path) {
    int nc = -1, old = 0, dims[3], id = -1;
    ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER | NC_64BIT_OFFSET, &nc), NC_NOERR);
    // Without NC_NOFILL, the library would write fill values for every record up to the last,
    // filling the disk instead of leaving a sparse file.
    ASSERT_EQ(nc_set_fill(nc, NC_NOFILL, &old), NC_NOERR);
    // The time dimension is unlimited, so the record count follows the highest record written.
    nc_def_dim(nc, "time", NC_UNLIMITED, &dims[0]);
    nc_def_dim(nc, "y", 10000, &dims[1]);
    nc_def_dim(nc, "x", 10000, &dims[2]);
    for (const char* name : {"latitude", "longitude"}) nc_def_var(nc, name, NC_DOUBLE, 2, dims + 1, &id);
    nc_def_var(nc, "time", NC_DOUBLE, 1, dims, &id);
    for (const char* name : {"UGRD_10maboveground", "VGRD_10maboveground", "UGRD_250mb", "VGRD_250mb",
                             "TMP_2maboveground", "PRMSL_meansealevel", "APCP_surface",
                             "TCDC_entireatmosphere_consideredasasinglelayer_"})
        ASSERT_EQ(nc_def_var(nc, name, NC_FLOAT, 3, dims, &id), NC_NOERR);
    ASSERT_EQ(nc_enddef(nc), NC_NOERR);
    const size_t last[3] = {999, 9999, 9999};
    const float zero = 0;
    // After the loop, id names the last variable defined. Writing its element at record 999 makes
    // the header claim 1000 steps.
    ASSERT_EQ(nc_put_var1_float(nc, id, last, &zero), NC_NOERR);
    ASSERT_EQ(nc_close(nc), NC_NOERR);
}

// Flat index of step k, row r and column c in a field laid out by step, row, then column. at(1, 3,
// 4) on the default grid is (1 * 8 + 3) * 10 + 4 = 114.
size_t at(int k, int r, int c, int ny = 8, int nx = 10) { return (static_cast<size_t>(k) * ny + r) * nx + c; }

// Mean of the speeds of the points that are not missing, worked out independently of the loader.
double meanSpeed(const std::vector<float>& u, const std::vector<float>& v, bool skipFill) {
    double sum = 0;
    size_t n = 0;
    for (size_t p = 0; p < u.size(); ++p) {
        // Skips a point when either component is the fill value (only when asked) or is not
        // finite, the same points the loader is expected to leave out of its means.
        if (skipFill && (u[p] == kFill || v[p] == kFill)) continue;
        if (!std::isfinite(u[p]) || !std::isfinite(v[p])) continue;
        sum += std::hypot(static_cast<double>(u[p]), static_cast<double>(v[p]));
        ++n;
    }
    return sum / n;
}

TEST(DatasetLoad, ReadsShapesTimesAndDerivesWinds) {
    TempDir dir;
    Dataset ds = smallSample();
    testsupport::writeForecast(dir.file("f.nc"), ds);
    ForecastData fc;
    // The loader reports progress on stderr. Capturing it lets the test check both messages and
    // keeps them out of the test output.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(fc.load(dir.file("f.nc").c_str()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("initializing secondary data...\n"), std::string::npos);
    EXPECT_NE(err.find("done.\n"), std::string::npos);

    EXPECT_TRUE(fc.isLoaded());
    EXPECT_EQ(fc.numTimes(), 3);
    EXPECT_EQ(fc.numRows(), 8);
    EXPECT_EQ(fc.numCols(), 10);
    EXPECT_EQ(fc.getCurrentTime(), 0.0);
    // setTimeStep returns the step it had. Passing 0 only reads it, as the bad-file test shows by
    // getting 0.05 on every pass.
    EXPECT_EQ(fc.setTimeStep(0), 1.0);
    // With no region set, the region is the whole grid: rows 0 to 7, columns 0 to 9.
    EXPECT_EQ(fc.regionRowMin(), 0);
    EXPECT_EQ(fc.regionRowMax(), 7);
    EXPECT_EQ(fc.regionColMax(), 9);
    EXPECT_STREQ(fc.sourceName(), "NOAA NCEP North American Mesoscale (NAM)");
    EXPECT_GT(fc.fileTime(), 1.6e9);  // a real modification time, not 0
    // wgrib2 files carry only _FillValue: it serves as the missing value.
    EXPECT_TRUE(fc.hasMissingValue());
    EXPECT_EQ(fc.getMissingValue(), kFill);

    const auto& u = ds.find("UGRD_10maboveground")->floats;
    const auto& v = ds.find("VGRD_10maboveground")->floats;
    const auto& ju = ds.find("UGRD_250mb")->floats;
    const auto& jv = ds.find("VGRD_250mb")->floats;
    const size_t p = at(1, 3, 4);
    const double s = std::hypot(static_cast<double>(u[p]), static_cast<double>(v[p]));
    // Wind speed is the length of (U, V), worked out in double and stored as float. The direction
    // slots hold the unit vector (U / s, V / s).
    EXPECT_FLOAT_EQ(fc.slotValue(WIND_SPEED, p), static_cast<float>(s));
    EXPECT_FLOAT_EQ(fc.slotValue(WIND_DIR_X, p), static_cast<float>(u[p] / s));
    EXPECT_FLOAT_EQ(fc.slotValue(WIND_DIR_Y, p), static_cast<float>(v[p] / s));
    const double js = std::hypot(static_cast<double>(ju[p]), static_cast<double>(jv[p]));
    // The 250 mb pair fills the jet slots the same way.
    EXPECT_FLOAT_EQ(fc.slotValue(JET_SPEED, p), static_cast<float>(js));
    EXPECT_FLOAT_EQ(fc.slotValue(JET_DIR_Y, p), static_cast<float>(jv[p] / js));
    EXPECT_NEAR(fc.slotMean(WIND_SPEED), meanSpeed(u, v, true), 1e-4);
    EXPECT_NEAR(fc.slotMean(JET_SPEED), meanSpeed(ju, jv, true), 1e-3);

    // Slots 0-3 point straight at the file's fields.
    EXPECT_EQ(fc.slotField(TEMPERATURE)[p], ds.find("TMP_2maboveground")->floats[p]);
    EXPECT_EQ(fc.slotField(PRESSURE)[p], ds.find("PRMSL_meansealevel")->floats[p]);
    EXPECT_EQ(fc.slotField(CLOUD_COVER)[p], ds.find("TCDC_entireatmosphere_consideredasasinglelayer_")->floats[p]);
    double tsum = 0;
    for (float t : ds.find("TMP_2maboveground")->floats) tsum += t;
    // 240 = 10 * 8 * 3: the temperature mean spans every step of every point, not just the current
    // step.
    EXPECT_NEAR(fc.slotMean(TEMPERATURE), tsum / 240.0, 1e-3);
    // Slot numbers outside the table give nullptr, not a field.
    EXPECT_EQ(fc.slotField(10), nullptr);
    EXPECT_EQ(fc.slotField(-1), nullptr);
}

TEST(DatasetLoad, MissingNonFiniteAndCalmWindPointsGetZeroSpeedAndDirection) {
    TempDir dir;
    Dataset ds = smallSample();
    auto& u = ds.find("UGRD_10maboveground")->floats;
    auto& v = ds.find("VGRD_10maboveground")->floats;
    auto& ju = ds.find("UGRD_250mb")->floats;
    auto& jv = ds.find("VGRD_250mb")->floats;
    // On the default grid these are indices 11, 102, 217 and 44, then 148 and 169. Each case sits
    // at its own point, so one cannot hide another.
    const size_t calm = at(0, 1, 1), missU = at(1, 2, 2), missV = at(2, 5, 7), jetMiss = at(0, 4, 4);
    const size_t nanU = at(1, 6, 8), infV = at(2, 0, 9);
    u[nanU] = std::nanf("");
    v[infV] = INFINITY;
    u[calm] = v[calm] = 0.0f;
    u[missU] = kFill;
    v[missV] = kFill;
    jv[jetMiss] = kFill;
    // Sets the writer's hasMissingValue flag on both surface wind fields, in addition to their
    // fill value.
    for (auto* var : {ds.find("UGRD_10maboveground"), ds.find("VGRD_10maboveground")}) var->hasMissingValue = true;
    testsupport::writeForecast(dir.file("f.nc"), ds);

    ForecastData fc;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(fc.load(dir.file("f.nc").c_str()));
    // Only discards the progress messages.
    testing::internal::GetCapturedStderr();
    // Calm, missing and non-finite points all read as speed 0 with direction (0, 0), not a unit
    // vector.
    for (size_t p : {calm, missU, missV, nanU, infV}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(fc.slotValue(WIND_SPEED, p), 0.0f);
        EXPECT_EQ(fc.slotValue(WIND_DIR_X, p), 0.0f);
        EXPECT_EQ(fc.slotValue(WIND_DIR_Y, p), 0.0f);
    }
    // The jet pair is judged on its own: a missing jet point leaves the surface wind alone.
    EXPECT_EQ(fc.slotValue(JET_SPEED, jetMiss), 0.0f);
    EXPECT_EQ(fc.slotValue(JET_DIR_X, jetMiss), 0.0f);
    // The surface wind at the missing jet point, and the jet at the missing U point, must still
    // have their speed.
    EXPECT_GT(fc.slotValue(WIND_SPEED, jetMiss), 0.0f);
    EXPECT_GT(fc.slotValue(JET_SPEED, missU), 0.0f);
    // Calm points count in the mean (speed 0); missing ones do not.
    EXPECT_NEAR(fc.slotMean(WIND_SPEED), meanSpeed(u, v, true), 1e-4);
    EXPECT_NEAR(fc.slotMean(JET_SPEED), meanSpeed(ju, jv, true), 1e-3);
}

TEST(DatasetLoad, WithoutAMissingValueNoPointIsMissing) {
    TempDir dir;
    Dataset ds = smallSample();
    // Dropping the fill attribute from the U field alone is enough for the forecast to report no
    // missing value.
    ds.find("UGRD_10maboveground")->hasFillValue = false;
    auto& u = ds.find("UGRD_10maboveground")->floats;
    auto& v = ds.find("VGRD_10maboveground")->floats;
    // U = 0 and V = 3 give speed 3 and direction (0, 1). Without a missing value, nothing here is
    // excluded.
    u[at(1, 1, 1)] = 0.0f;
    v[at(1, 1, 1)] = 3.0f;
    testsupport::writeForecast(dir.file("f.nc"), ds);
    ForecastData fc;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(fc.load(dir.file("f.nc").c_str()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "initializing secondary data...\ndone.\n");  // nothing about the absent attribute
    EXPECT_FALSE(fc.hasMissingValue());
    // With no missing value, the getter returns 0.
    EXPECT_EQ(fc.getMissingValue(), 0.0f);
    EXPECT_FLOAT_EQ(fc.slotValue(WIND_SPEED, at(1, 1, 1)), 3.0f);
    EXPECT_FLOAT_EQ(fc.slotValue(WIND_DIR_Y, at(1, 1, 1)), 1.0f);
}

TEST(DatasetLoad, FillAndNonFiniteValuesStayOutOfTheFieldMeans) {
    TempDir dir;
    Dataset ds = smallSample();
    // The first step of precipitation is all fill, as NAM's is; a damaged file adds NaN and infinity.
    auto& pr = ds.find("APCP_surface")->floats;
    // Indices 100 to 102 lie in the second step, which spans 80 to 159.
    pr[100] = std::nanf("");
    pr[101] = INFINITY;
    pr[102] = -INFINITY;
    testsupport::writeForecast(dir.file("f.nc"), ds);
    ForecastData fc;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(fc.load(dir.file("f.nc").c_str()));
    testing::internal::GetCapturedStderr();
    double sum = 0;
    // Skips step 0 (indices 0 to 79, all fill) and the three non-finite points: 240 - 80 - 3 = 157
    // values.
    for (size_t p = 80; p < pr.size(); ++p)
        if (p < 100 || p > 102) sum += pr[p];
    EXPECT_EQ(pr[0], kFill);
    EXPECT_NEAR(fc.slotMean(PRECIPITATION), sum / 157.0, 1e-3);
}

TEST(DatasetLoad, OtherNetcdfFormatsWithTheRightLayoutAreAccepted) {
    // The 64-bit-offset and netCDF-4 variants of the same layout.
    for (auto format : {forecastwriter::FileFormat::Offset64, forecastwriter::FileFormat::NetCDF4}) {
        TempDir dir;
        Dataset ds = smallSample();
        ds.format = format;
        testsupport::writeForecast(dir.file("f.nc"), ds);
        ForecastData fc;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(fc.load(dir.file("f.nc").c_str()));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(fc.numCols(), 10);
    }
}

TEST(DatasetLoad, ASecondLoadReplacesEverythingAndResetsTheClock) {
    TempDir dir;
    testsupport::writeForecast(dir.file("a.nc"), smallSample(10, 8, 3));
    testsupport::writeForecast(dir.file("b.nc"), smallSample(14, 11, 4));
    ForecastData fc;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(fc.load(dir.file("a.nc").c_str()));
    // Clock, step and region are moved away from their load values, so the second load can be seen
    // resetting them.
    fc.setTimeStep(0.05);
    fc.setTime(1.5);
    fc.setRegion(2, 5, 3, 8);
    ASSERT_TRUE(fc.load(dir.file("b.nc").c_str()));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fc.numTimes(), 4);
    EXPECT_EQ(fc.numRows(), 11);
    EXPECT_EQ(fc.numCols(), 14);
    EXPECT_EQ(fc.getCurrentTime(), 0.0);
    EXPECT_EQ(fc.setTimeStep(0), 1.0);
    // The region returns to the whole new grid: rows 0 to 10, columns 0 to 13.
    EXPECT_EQ(fc.regionRowMax(), 10);
    EXPECT_EQ(fc.regionColMax(), 13);
    ASSERT_NE(fc.getSlice(), nullptr);
    fc.resampleSlice(fc.slotField(PRESSURE));
    // Checks the slice covers the new grid up to its last point, 14 * 11 - 1 = 153, after
    // resampling pressure with the region set to the whole grid.
    EXPECT_EQ(fc.getSlice()[14 * 11 - 1], fc.slotField(PRESSURE)[14 * 11 - 1]);
    fc.unload();
    EXPECT_FALSE(fc.isLoaded());
    EXPECT_EQ(fc.numTimes(), 0);
    // After unload, slot fields are nullptr and the counts are 0.
    EXPECT_EQ(fc.slotField(TEMPERATURE), nullptr);
    fc.unload();  // twice is harmless
}

// A reload read a piece per call, as the viewer does between frames: the forecast in use stays
// whole until the last piece, then the result is exactly a load in one go.
TEST(DatasetLoad, APieceByPieceLoadLeavesTheForecastInUseUntilItIsWhole) {
    TempDir dir;
    testsupport::writeForecast(dir.file("a.nc"), smallSample(10, 8, 3));
    testsupport::writeForecast(dir.file("b.nc"), smallSample(14, 11, 4));
    ForecastData fc, direct;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(fc.load(dir.file("a.nc").c_str()));
    ASSERT_TRUE(direct.load(dir.file("b.nc").c_str()));
    // Temperature from the first file at time 1.5, which must hold until the new file is whole.
    const float before = fc.temperatureAt(3.5f, 4.25f, 1.5);
    // beginLoad opens the second file but keeps the first in use.
    ASSERT_TRUE(fc.beginLoad(dir.file("b.nc").c_str()));
    int calls = 0;
    ForecastData::LoadState state;
    // continueLoad reads one piece per call and returns Reading until it reads the last.
    while ((state = fc.continueLoad(0)) == ForecastData::LoadState::Reading) {
        ++calls;
        // Every Reading call must still show the old 10-column grid.
        ASSERT_EQ(fc.numCols(), 10);
        ASSERT_EQ(fc.temperatureAt(3.5f, 4.25f, 1.5), before);
    }
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(state, ForecastData::LoadState::Done);
    // 4 steps times 8 fields make 32 pieces. The call that reads the last piece returns Done, so
    // 31 calls return Reading.
    EXPECT_EQ(calls, 4 * 8 - 1);  // one field of one step per call
    EXPECT_FALSE(fc.loadPending());
    ASSERT_EQ(fc.numCols(), 14);
    const size_t n = 14 * 11 * 4;
    for (int slot = 0; slot < NUM_SLOTS; ++slot) {
        SCOPED_TRACE(slot);
        // Every slot must match the one-go load bit for bit, derived slots and means included.
        EXPECT_TRUE(sameValues(fc, direct, slot, n));
        EXPECT_EQ(fc.slotMean(slot), direct.slotMean(slot));
    }
    EXPECT_EQ(fc.jetUAt(5, 6, 2.5), direct.jetUAt(5, 6, 2.5));

    // With nothing pending, continueLoad returns Idle.
    EXPECT_EQ(fc.continueLoad(0), ForecastData::LoadState::Idle);
}

// At start the forecast is taken once its first steps are in (the temperature of every step
// included, for the scale's centre); the rest is read between frames, or at once when the clock
// needs it. Either way the result is exactly a load in one go.
TEST(DatasetLoad, AStartLoadTakesTheFirstStepsAndReadsTheRestBeforeItIsUsed) {
    TempDir dir;
    testsupport::writeForecast(dir.file("b.nc"), smallSample(14, 11, 4));
    ForecastData direct, jumped, streamed;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(direct.load(dir.file("b.nc").c_str()));
    // With 2, the first two steps of every field are read before returning, plus temperature at
    // all four steps.
    ASSERT_TRUE(jumped.loadStart(dir.file("b.nc").c_str(), 2));
    ASSERT_TRUE(streamed.loadStart(dir.file("b.nc").c_str(), 2));
    testing::internal::GetCapturedStderr();
    const size_t plane = 14 * 11, n = plane * 4;
    auto same = [&](const ForecastData& f, size_t count) {
        for (int slot = 0; slot < NUM_SLOTS; ++slot)
            if (!sameValues(f, direct, slot, count)) return false;
        return true;
    };
    ASSERT_TRUE(jumped.isLoaded());
    // loadingInPlace shows the forecast is already in use while the rest is read into it.
    EXPECT_TRUE(jumped.loadingInPlace());
    EXPECT_EQ(jumped.numTimes(), 4);
    EXPECT_EQ(jumped.slotMean(TEMPERATURE), direct.slotMean(TEMPERATURE));
    // Compares the first two steps: 2 * 154 = 308 values per slot.
    EXPECT_TRUE(same(jumped, 2 * plane));
    EXPECT_EQ(std::memcmp(jumped.slotField(TEMPERATURE), direct.slotField(TEMPERATURE), n * sizeof(float)), 0);

    // Time 2.5 lies between steps 2 and 3, so the query needs steps not yet read. The load
    // finishes at once, and the value must match exactly.
    EXPECT_NEAR(jumped.windSpeedAt(5, 6, 2.5), direct.windSpeedAt(5, 6, 2.5), 0);  // the clock reaches step 3
    EXPECT_FALSE(jumped.loadPending());
    EXPECT_TRUE(same(jumped, n));
    for (int slot = 0; slot < NUM_SLOTS; ++slot) EXPECT_EQ(jumped.slotMean(slot), direct.slotMean(slot)) << slot;

    ForecastData::LoadState state;
    // Reads the remaining pieces until continueLoad stops returning Reading.
    while ((state = streamed.continueLoad(0)) == ForecastData::LoadState::Reading) {
    }
    EXPECT_EQ(state, ForecastData::LoadState::Done);
    EXPECT_TRUE(same(streamed, n));
    // The jet mean, a derived slot, must equal the one-go load's after streaming.
    EXPECT_EQ(streamed.slotMean(JET_SPEED), direct.slotMean(JET_SPEED));

    // A reload while the start is still reading ("&", or a new file): the forecast in use is read
    // whole first, never dropped half-read, and then the new one replaces it.
    testsupport::writeForecast(dir.file("c.nc"), smallSample(14, 11, 3));
    ForecastData reloaded, other;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(other.load(dir.file("c.nc").c_str()));
    ASSERT_TRUE(reloaded.loadStart(dir.file("b.nc").c_str(), 2));
    // Starting a reload during a start load ends the in-place load: the remaining steps of b are
    // read first.
    ASSERT_TRUE(reloaded.beginLoad(dir.file("c.nc").c_str()));
    EXPECT_FALSE(reloaded.loadingInPlace());
    EXPECT_TRUE(same(reloaded, n));  // b, whole, while c is read
    while (reloaded.continueLoad(0) == ForecastData::LoadState::Reading) {
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(reloaded.numTimes(), 3);
    // c has 3 steps, so its 3 * 154 wind speeds are compared.
    EXPECT_TRUE(sameValues(reloaded, other, WIND_SPEED, plane * 3));
}

// Each bad file: one line naming the file and the problem, and the forecast already loaded stays.
TEST(DatasetLoad, BadFilesAreRefusedAndTheLoadedForecastStays) {
    TempDir dir;
    const std::string good = dir.file("good.nc");
    Dataset ds = smallSample();
    testsupport::writeForecast(good, ds);
    const std::string goodBytes = testsupport::readFile(good);

    // name is the file name, expect is a substring the message must contain, and make writes the
    // bad file at the path, or writes nothing.
    struct Bad {
        const char* name;
        const char* expect;  // part of the message
        std::function<void(const std::string&)> make;
    };
    // Builds a maker that applies one change to a fresh sample and writes the result.
    auto variant = [&](std::function<void(Dataset&)> change) {
        return [change](const std::string& path) {
            Dataset d = smallSample();
            change(d);
            testsupport::writeForecast(path, d);
        };
    };
    // An expect of "" is found in any text, so the truncated cases only check that the path is
    // named on a single line.
    const Bad cases[] = {
        {"missing.nc", "not found", [](const std::string&) {}},
        {"empty.nc", "not a readable netCDF file", [](const std::string& p) { testsupport::writeFile(p, ""); }},
        {"text.nc", "not a readable netCDF file", [](const std::string& p) { testsupport::writeFile(p, "temperature,pressure\n280,1013\n"); }},
        {"truncated-header.nc", "", [&](const std::string& p) { testsupport::writeFile(p, goodBytes.substr(0, 300)); }},
        {"truncated-data.nc", "", [&](const std::string& p) { testsupport::writeFile(p, goodBytes.substr(0, goodBytes.size() / 2)); }},
        {"truncated-end.nc", "", [&](const std::string& p) { testsupport::writeFile(p, goodBytes.substr(0, goodBytes.size() - 100)); }},
        // The times ahead of the fields in each record: a cut in the last record leaves them whole,
        // and the library would read the rest as fill.
        {"truncated-last-record.nc", "file truncated", [](const std::string& p) {
             Dataset d = smallSample();
             std::stable_partition(d.vars.begin(), d.vars.end(), [](const forecastwriter::Variable& v) { return v.name == "time"; });
             testsupport::writeForecast(p, d);
             const std::string bytes = testsupport::readFile(p);
             // Cutting 8 bytes takes them from the end of the last record. With time moved first,
             // the time values stay whole and only field data is lost.
             testsupport::writeFile(p, bytes.substr(0, bytes.size() - 8));
         }},
        {"novar.nc", "\"TCDC_entireatmosphere_consideredasasinglelayer_\" is missing",
         variant([](Dataset& d) { d.remove("TCDC_entireatmosphere_consideredasasinglelayer_"); })},
        {"notime.nc", "\"time\" is missing", variant([](Dataset& d) { d.remove("time"); })},
        {"double.nc", "\"TMP_2maboveground\" has element type", variant([](Dataset& d) { d.retype("TMP_2maboveground", ElementType::Double); })},
        {"floatlat.nc", "\"latitude\" has element type", variant([](Dataset& d) { d.retype("latitude", ElementType::Float); })},
        {"shape.nc", "\"APCP_surface\" has shape", variant([](Dataset& d) {
             // x2 has 9 columns against the grid's 10, and the field is resized to 3 * 8 * 9
             // values.
             d.dims.push_back({"x2", 9, false});
             auto* v = d.find("APCP_surface");
             v->dims = {"time", "y", "x2"};
             v->floats.resize(3 * 8 * 9);
         })},
        {"rank.nc", "\"VGRD_250mb\" has 2 dimensions", variant([](Dataset& d) {
             auto* v = d.find("VGRD_250mb");
             // 80 = 8 * 10 values, a single grid with no time dimension.
             v->dims = {"y", "x"};
             v->floats.resize(80);
         })},
        {"latshape.nc", "do not match the grid", variant([](Dataset& d) {
             // Longitude on 7 rows by 10 columns (70 values) does not match latitude's 8 by 10
             // grid.
             d.dims.push_back({"y2", 7, false});
             auto* v = d.find("longitude");
             v->dims = {"y2", "x"};
             v->doubles.resize(70);
         })},
        {"onestep.nc", "at least 2", [](const std::string& p) {
             // One step, and zero steps in the next case, are fewer than the 2 a forecast needs.
             testsupport::writeForecast(p, forecastwriter::makeSampleForecast(testsupport::smallForecast(10, 8, 1)));
         }},
        {"zerosteps.nc", "at least 2", [](const std::string& p) {
             testsupport::writeForecast(p, forecastwriter::makeSampleForecast(testsupport::smallForecast(10, 8, 0)));
         }},
        {"times.nc", "not strictly increasing", variant([](Dataset& d) {
             auto& t = d.find("time")->doubles;
             // Two equal times fail the strict ordering.
             t[2] = t[1];
         })},
        {"backwards.nc", "not strictly increasing", variant([](Dataset& d) {
             auto& t = d.find("time")->doubles;
             // Swapping the first and last times reverses the order.
             std::swap(t[0], t[2]);
         })},
        {"huge.nc", "need more memory than this machine has", writeHugeHeader},
    };

    ForecastData fc;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(fc.load(good.c_str()));
    testing::internal::GetCapturedStderr();
    // Clock, step and region are moved off their load values, so any reset by a failed load would
    // show.
    fc.setTimeStep(0.05);
    fc.setTime(1.35);
    fc.setRegion(1, 6, 2, 8);
    // Time -2 lies before the first step.
    const float before = fc.temperatureAt(3.5f, 4.25f, -2);
    const double fileTime = fc.fileTime();

    for (const Bad& b : cases) {
        SCOPED_TRACE(b.name);
        const std::string path = dir.file(b.name);
        b.make(path);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(fc.load(path.c_str()));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(path), std::string::npos) << err;
        EXPECT_NE(err.find(b.expect), std::string::npos) << err;
        // Exactly one newline means each failure prints a single line.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_TRUE(fc.isLoaded());
        EXPECT_EQ(fc.numTimes(), 3);
        EXPECT_EQ(fc.numCols(), 10);
        EXPECT_EQ(fc.getCurrentTime(), 1.35);
        EXPECT_EQ(fc.setTimeStep(0), 0.05);
        EXPECT_EQ(fc.regionRowMin(), 1);
        EXPECT_EQ(fc.regionColMax(), 8);
        // A failed load must not touch the loaded file's modification time either.
        EXPECT_EQ(fc.fileTime(), fileTime);
        EXPECT_EQ(fc.temperatureAt(3.5f, 4.25f, -2), before);
    }
}

TEST(DatasetLoad, ABadFileWithNothingLoadedLeavesItUnloaded) {
    TempDir dir;
    testsupport::writeFile(dir.file("x.nc"), "CDF\001garbage");
    // The constructor taking a path loads it at once. When that fails, nothing is loaded and
    // numTimes stays 0.
    ForecastData fc(dir.file("x.nc").c_str());
    EXPECT_FALSE(fc.isLoaded());
    EXPECT_EQ(fc.numTimes(), 0);
}

}  // namespace

namespace {

// Fuzzer finds: classic headers whose name lengths overflow the netCDF library's fixed buffers
// (stack smashing, segmentation fault). They must be refused before the library sees them.
TEST(DatasetLoad, HeadersWithOverlongNamesAreRefusedBeforeTheLibraryReadsThem) {
    testsupport::TempDir dir;
    const std::string good = dir.file("good.nc");
    testsupport::writeForecast(good, smallSample());
    ForecastData fc;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(fc.load(good.c_str()));
    for (const char* name : {"forecast-long-name-1.nc", "forecast-long-name-2.nc"}) {
        // The regression files are read from the source tree, found through SKYLOOM_SOURCE_DIR.
        const std::string path = std::string(SKYLOOM_SOURCE_DIR) + "/tests/fuzz/regressions/" + name;
        EXPECT_FALSE(fc.load(path.c_str())) << name;
    }
    // A header cut short inside its variable list is refused the same way.
    const std::string bytes = testsupport::readFile(good);
    // 200 bytes ends inside the header's variable list.
    testsupport::writeFile(dir.file("cut.nc"), bytes.substr(0, 200));
    EXPECT_FALSE(fc.load(dir.file("cut.nc").c_str()));
    const std::string err = testing::internal::GetCapturedStderr();
    // "characters long" must appear in the messages collected from the three refused files.
    EXPECT_NE(err.find("characters long"), std::string::npos) << err;
    // After all three refusals, the good forecast stays loaded.
    EXPECT_TRUE(fc.isLoaded());
    EXPECT_EQ(fc.numCols(), 10);
}

}  // namespace
