#include "service/image_progress.h"

#include <algorithm>

#include "service/channel_context.h"

namespace tandor {

ImagePoints MapImage(ImageProgress& progress, int32_t weight, int32_t scale_points,
                     SpanRounding rounding) {
  // A package lighter than the scale has less than one weight unit per point; a unit of 0 would
  // divide by zero, so one unit is the least.
  const int64_t unit = std::max<int64_t>(1, progress.total_weight / scale_points);
  ImagePoints points;
  points.start = static_cast<int32_t>(progress.base_percent + progress.done_weight / unit);
  int64_t span = weight / unit;
  if (rounding == SpanRounding::kUp && weight % unit > 0) ++span;
  points.end = static_cast<int32_t>(points.start + span);
  progress.done_weight += weight;
  return points;
}

void SendImageProgress(const ChannelContext& context, ImageProgress& progress, int32_t percent) {
  progress.last_percent =
      std::min(progress.ceiling_percent, std::max(progress.last_percent, percent));
  context.Progress(progress.last_percent);
}

ProgressSteps::ProgressSteps(const ChannelContext& context, ImageProgress& progress, int32_t from,
                             int32_t limit, int64_t steps_per_point)
    : context_(context),
      progress_(progress),
      current_(from),
      limit_(limit),
      steps_per_point_(std::max<int64_t>(1, steps_per_point)) {}

void ProgressSteps::Step() {
  if (++steps_ % steps_per_point_ != 0 || current_ >= limit_) return;
  ++current_;
  SendImageProgress(context_, progress_, current_);
}

}  // namespace tandor
