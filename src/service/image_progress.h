// Progress while images are written. The images of a list share a range of the progress bar (70
// points from the base percent, 80 for StreamAsy) by weight: each image spans its weight's share,
// counted from the weight of the images written before it. The context lives with the caller's
// image loop and is updated by every image.
#pragma once

#include <cstdint>

#include "service/channel_context.h"

namespace tandor {

struct ImageProgress {
  int64_t done_weight = 0;   // weight of the images already handled (this image's is added)
  int64_t total_weight = 0;  // weight of every image of both lists
  int32_t base_percent = 0;  // where image writing starts
  // The highest percent sent for these images. An image's first point is counted down from the
  // weight done and the one before it ends rounded up, so the next image could start below where
  // the last one ended; reports never go below this.
  int32_t last_percent = 0;
  // The highest percent the images may report: the point of the step after them. The spans are
  // rounded and StreamAsy spreads a list over 80 points, so the mapping alone could pass it and
  // the bar would then run backwards.
  int32_t ceiling_percent = 100;
};

// The points an image spans on the bar.
struct ImagePoints {
  int32_t start = 0;
  int32_t end = 0;
  int32_t span() const { return end - start; }
};

// The weight of an image the transfer methods give their points on: down to whole points (the
// framed methods) or up (the raw ones).
enum class SpanRounding { kDown, kUp };

inline constexpr int32_t kImagePoints = 70;
inline constexpr int32_t kStreamAsyImagePoints = 80;

// Places an image of `weight` on a scale of `scale_points` and counts its weight as done.
ImagePoints MapImage(ImageProgress& progress, int32_t weight, int32_t scale_points,
                     SpanRounding rounding);

// Sends `percent` for the channel, raised to the last percent sent when it lies below it and
// lowered to the ceiling when it lies above.
void SendImageProgress(const ChannelContext& context, ImageProgress& progress, int32_t percent);

// Moves the bar through an image's points as its pieces go out: one point every
// `steps_per_point` steps (at least 1), sent at once, never past `limit`.
class ProgressSteps {
 public:
  ProgressSteps(const ChannelContext& context, ImageProgress& progress, int32_t from, int32_t limit,
                int64_t steps_per_point);

  void Step();
  int32_t current() const { return current_; }

 private:
  // A copy: the view may be handed in as a temporary.
  ChannelContext context_;
  ImageProgress& progress_;
  int32_t current_;
  int32_t limit_;
  int64_t steps_per_point_;
  int64_t steps_ = 0;
};

}  // namespace tandor
