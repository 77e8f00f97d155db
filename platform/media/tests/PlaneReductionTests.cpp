#include "platform/media/PlaneReduction.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace vyra;

namespace {

// The vector form is only faster: on any picture, and whatever lies past the rows it may read, it writes the bytes
// of the scalar form and nothing past the rows it must write.
TEST(PlaneReduction, VectorFormGivesTheScalarFormsBytes)
{
    if (!PlaneReduction::vectorFormSupported())
        GTEST_SKIP() << "no vector form on this processor";
    struct Case {
        const char* name;
        int fromWidth, fromHeight, toWidth, toHeight, channels;
    };
    const Case cases[] = {
        { "1080p luma to the first level", 1920, 1080, 1488, 832, 1 },
        { "1080p chroma to the first level", 960, 540, 744, 416, 2 },
        { "720p chroma, third level to the fourth", 296, 168, 224, 128, 2 },
        { "reduced by nearly two", 1001, 9, 501, 5, 1 },
        { "chroma reduced by nearly two", 501, 9, 251, 5, 2 },
        { "exact half", 64, 48, 32, 24, 2 },
        { "a row of the scalar form's only", 20, 6, 14, 4, 1 },
        { "columns kept", 40, 30, 40, 24, 2 },
        { "rows kept", 70, 12, 50, 12, 1 },
        { "a short odd row", 37, 11, 29, 7, 2 },
    };
    std::mt19937 random(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t sourceStride = static_cast<size_t>(c.fromWidth * c.channels) + 40;
        const size_t destinationStride = static_cast<size_t>(c.toWidth * c.channels) + 24;
        std::vector<uint8_t> source(sourceStride * c.fromHeight);
        for (auto& sample : source)
            sample = static_cast<uint8_t>(random());
        std::vector<std::vector<uint8_t>> results;
        for (auto form : { PlaneReduction::Form::Scalar, PlaneReduction::Form::Vector }) {
            std::vector<uint8_t> destination(destinationStride * c.toHeight, 0xA5);
            PlaneReduction reduction(c.fromWidth, c.fromHeight, c.toWidth, c.toHeight, c.channels);
            reduction.run(source.data(), sourceStride, destination.data(), destinationStride, form);
            // Run twice: the tables and the rows kept between runs change nothing.
            reduction.run(source.data(), sourceStride, destination.data(), destinationStride, form);
            results.push_back(destination);
        }
        EXPECT_EQ(results[0], results[1]);
        size_t outside = 0;
        for (size_t i = 0; i < results[1].size(); ++i)
            outside += i % destinationStride >= static_cast<size_t>(c.toWidth * c.channels) && results[1][i] != 0xA5;
        EXPECT_EQ(outside, 0u);
    }
}

// A flat plane stays flat, at either end of the range too.
TEST(PlaneReduction, FlatPlanesStayFlat)
{
    for (int level : { 0, 1, 96, 128, 254, 255 }) {
        SCOPED_TRACE(level);
        std::vector<uint8_t> source(1920 * 1080, static_cast<uint8_t>(level));
        std::vector<uint8_t> destination(1488 * 832);
        PlaneReduction(1920, 1080, 1488, 832, 1).run(source.data(), 1920, destination.data(), 1488);
        EXPECT_EQ(destination, std::vector<uint8_t>(destination.size(), static_cast<uint8_t>(level)));
    }
}

}
