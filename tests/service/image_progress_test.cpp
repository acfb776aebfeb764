/*
 * Checks MapImage and the channel's image reports. MapImage turns an image's weight into its span
 * of points on the progress scale and adds that weight to the shared ImageProgress. The reports
 * never fall back or pass the ceiling.
 */
#include "service/image_progress.h"

#include "scripted_service.h"

namespace tandor::testing {
namespace {

TEST(MapImage, SpansTheImagesShareOfTheScaleFromTheWeightDone) {
  // 150 of 7000 gives 1.5 points, so the scale here is 70 points. Each call starts from the weight
  // done before it, so the third call starts 300 of 7000, 3 points, past 21.
  ImageProgress progress{.done_weight = 0, .total_weight = 7000, .base_percent = 21};
  const ImagePoints first = MapImage(progress, 150, kImagePoints, SpanRounding::kUp);
  EXPECT_EQ(first.start, 21);
  EXPECT_EQ(first.end, 23);  // 1.5 points rounded up
  EXPECT_EQ(progress.done_weight, 150);
  const ImagePoints second = MapImage(progress, 150, kImagePoints, SpanRounding::kDown);
  EXPECT_EQ(second.start, 22);
  EXPECT_EQ(second.end, 23);  // 1.5 points rounded down
  EXPECT_EQ(MapImage(progress, 150, kStreamAsyImagePoints, SpanRounding::kDown).start, 24);
}

TEST(MapImage, PackageLighterThanTheScaleDoesNotDivideByZero) {
  ImageProgress progress{.done_weight = 3, .total_weight = 10, .base_percent = 3};
  const ImagePoints points = MapImage(progress, 4, kImagePoints, SpanRounding::kUp);
  EXPECT_EQ(points.start, 6);
  EXPECT_EQ(points.end, 10);
}

class ImageProgressReports : public ScriptedServiceTest {};

TEST_F(ImageProgressReports, NeverGoBackwardsNorPastTheCeiling) {
  ImageProgress progress{.base_percent = 21, .ceiling_percent = 90};
  // 23 is held at 24, 95 is cut to the ceiling 90, and 89 stays at 90.
  for (int32_t percent : {21, 24, 23, 30, 95, 89})
    SendImageProgress(service_->Channel(0), progress, percent);
  EXPECT_EQ(sink_.Progress(), (std::vector<int32_t>{21, 24, 24, 30, 90, 90}));

  sink_.Clear();
  ProgressSteps steps(service_->Channel(0), progress = ImageProgress{}, 40, 42, 3);
  for (int step = 0; step < 12; ++step)
    steps.Step();
  EXPECT_EQ(sink_.Progress(), (std::vector<int32_t>{41, 42}));
}

}  // namespace
}  // namespace tandor::testing
