// tone.h - tones of the programs (frequency in Hz, duration in ticks of 1/18.2 s).
//
// A terminal cannot play a frequency, so the sounding sink rings the
// terminal bell once per tone pattern that starts after a quiet spell; tests
// record the tones instead. A tone lasts its length whether it sounds or not
// (the program passes a pause), so a message shown during tones stays readable.
#pragma once

#include <functional>
#include <vector>

namespace zolt::platform::console {

inline constexpr double kTicksPerSecond = 18.2;

class ToneSink {
 public:
  virtual ~ToneSink() = default;
  virtual void tone(double hz, double ticks) = 0;
};

class SilentTones final : public ToneSink {
 public:
  void tone(double, double) override {}
};

// Rings `bell` for a tone unless the previous tone ended less than a second
// earlier, so a pattern of five short tones is one ring, not five; then
// `pause` (when given) waits the tone's length in seconds.
class BellTones final : public ToneSink {
 public:
  using Now = std::function<double()>;  // seconds, monotonic
  using Pause = std::function<void(double)>;
  BellTones(std::function<void()> bell, Now now, Pause pause = {})
      : bell_(std::move(bell)), now_(std::move(now)), pause_(std::move(pause)) {}
  void tone(double hz, double ticks) override;

 private:
  std::function<void()> bell_;
  Now now_;
  Pause pause_;
  double quietFrom_ = -1e9;
};

class RecordingTones final : public ToneSink {
 public:
  struct Tone {
    double hz;
    double ticks;
    bool operator==(const Tone&) const = default;
  };
  void tone(double hz, double ticks) override { tones_.push_back({hz, ticks}); }
  const std::vector<Tone>& tones() const { return tones_; }
  void clear() { tones_.clear(); }

 private:
  std::vector<Tone> tones_;
};

}  // namespace zolt::platform::console
