// tone.cpp - the bell sink.
#include "zolt/core/platform/console/tone.h"

namespace zolt::platform::console {

// A tone with positive hz rings only when now is at least one second past quietFrom_; every tone,
// even a silent one, moves quietFrom_ to its own end.
void BellTones::tone(double hz, double ticks) {
  double now = now_();
  if (hz > 0 && now >= quietFrom_ + 1.0 && bell_) bell_();
  double length = ticks > 0 ? ticks / kTicksPerSecond : 0;
  quietFrom_ = now + length;
  if (pause_ && length > 0) pause_(length);
}

}  // namespace zolt::platform::console
