#include "machine/MachineScreen.h"

#include <algorithm>
#include <stdexcept>

#include "bonus/DONGame.h"
#include "bonus/SpinWheel.h"
#include "catalogue/gifts.h"
#include "catalogue/progression.h"
#include "machine/CardGameStake.h"
#include "machine/DebugButtons.h"
#include "machine/Evaluator.h"
#include "machine/Format.h"
#include "machine/Ledger.h"
#include "machine/OutcomeDraw.h"
#include "machine/Payout.h"
#include "machine/SpinInProgress.h"
#include "machine/Spoken.h"
#include "machine/WheelPrize.h"
#include "platform/Credits.h"
#include "platform/Text.h"
#include "platform/access/Calm.h"

namespace vm {

// [SECTIONS]
//   Set-up: layout, reel windows, wiring of the controls
//   Controls: bet one, max bet, the buttons' holds
//   Spin: debit, reels, stops, lights, fast spin, nudge
//   Payout: the spin's win (Payout), symbol blink, the count and its end (countWin, countOver)
//   Diamonds and levels: the bar, the level-up display and message, the reward
//   Bonus wheel
//   Double or nothing
//   Big win: the celebration over the reels
//   Leaving the machine: what is due is paid
//   Spin streak and multiplier pick
//   Inspection

namespace {
// What a count pays for, among the credits from outside play.
std::optional<Outside> outsideKind(CountFor source) {
  if (source == CountFor::gift) return Outside::gift;
  if (source == CountFor::levelReward) return Outside::levelReward;
  return std::nullopt;
}
}  // namespace

namespace {
constexpr double kReelBaseY = 807;  // strip position of stop 0: its symbol centred in the window
constexpr double kSymbolHeight = 200;
constexpr double kOvershoot = 15;
constexpr double kWindowTop = 710;
constexpr double kWindowHeight = 398;

double stopY(double index) { return kReelBaseY - kSymbolHeight * index; }

const char* const kReelNames[3] = {"reel1", "reel2", "reel3"};
}  // namespace

std::shared_ptr<MachineScreen> MachineScreen::create(int machine, MachineHost& host, const ArtLibrary& art) {
  std::shared_ptr<MachineScreen> s(new MachineScreen(machine, host, art));
  std::weak_ptr<MachineScreen> weak = s;
  s->view_->onAddedToStage = [weak] {
    if (auto me = weak.lock()) me->meOnStage();
  };
  s->info_ = InfoPopup::create(art, machine, host.history(), [weak](const DisplayPtr& page) {
    if (auto me = weak.lock()) me->placePage(page);
  });
  return s;
}

MachineScreen::MachineScreen(int machine, MachineHost& host, const ArtLibrary& art)
    : table_(catalogue::machineByNumber(machine)), prnt_(&host), art_(art) {
  if (!table_) throw std::invalid_argument("no machine " + std::to_string(machine));
  view_ = art.make(table_->className);
}

Motion& MachineScreen::motion() { return prnt_->stage().motion(); }

DisplayPtr MachineScreen::part(const std::string& path) const { return view_->find(path); }

void MachineScreen::onTap(const DisplayPtr& root, const std::string& path, std::function<void(MachineScreen&)> fn) {
  // The button holds the screen weakly: a screen that is gone takes no more taps.
  std::weak_ptr<MachineScreen> weak = weak_from_this();
  if (auto b = root->childAs<Button>(path))
    b->onTap = [weak, fn = std::move(fn)] {
      if (auto me = weak.lock()) fn(*me);
    };
}

void MachineScreen::setText(const std::string& path, const std::string& text) {
  if (auto t = partAs<TextField>(path)) t->text = text;
}

void MachineScreen::setVisible(const std::string& path, bool v) {
  if (auto p = part(path)) p->visible = v;
}

DisplayPtr MachineScreen::reel(int r) const { return part(kReelNames[r - 1]); }

std::int64_t MachineScreen::balance() const { return prnt_->ddSo().credits("balance").value_or(0); }

void MachineScreen::setBalance(std::int64_t b) {
  Ledger(prnt_->ddSo()).setBalance(b);
  prnt_->ddSo().flush();
}

void MachineScreen::credit(std::int64_t amount) {
  setBalance(addCredits(balance(), amount));
  showBalance();
}

void MachineScreen::showBalance() { setText("creditText", formatNumber(balance())); }

// ---- Set-up -------------------------------------------------------------------------------------

void MachineScreen::meOnStage() {
  const Stage& stage = prnt_->stage();
  const double h = stage.deviceHeight(), w = stage.deviceWidth();
  aspect = h / w;
  fit_ = prnt_->screenFit();
  ShellShared& shared = prnt_->shared();
  shared.realHeight = fit_.controlBarY;
  if (fit_.tall)
    setText("dimension", std::to_string(stage.deviceHeight()) + "x" + std::to_string(stage.deviceWidth()) + "$$" +
                             shortestDecimal(shared.realHeight));
  resizeLayout();
  if (fit_.tall) view_->scaleY *= fit_.stretch;

  // The reels scroll through fixed windows that repeat the strips without end.
  for (int r = 1; r <= 3; ++r) {
    DisplayPtr strip = reel(r);
    if (!strip || !strip->parent()) continue;
    DisplayObject* holder = strip->parent();
    std::size_t index = 0;
    while (index < holder->children().size() && holder->children()[index] != strip) ++index;
    auto window = std::make_shared<MaskedWindow>();
    window->name = std::string("reelWindow") + std::to_string(r);
    window->rect = Rect{strip->x + strip->bounds.x, kWindowTop, strip->bounds.w * strip->scaleX, kWindowHeight};
    window->fill = 0xffffff;
    window->smoothing = true;
    window->period = strip->bounds.h * strip->scaleY;
    window->mouseEnabled = false;
    holder->addChildAt(window, index);
    window->addChild(strip);
  }

  auto wire = [this](const std::string& path, std::function<void(MachineScreen&)> fn) {
    onTap(view_, path, std::move(fn));
  };
  wire("buttonCont/spinBtn", [](MachineScreen& m) { m.moveReel(); });
  wire("buttonCont/spinStopBtn", [](MachineScreen& m) { m.disableAutoSpin(); });
  wire("buttonCont/betOneBtn", [](MachineScreen& m) { m.alterBet(); });
  wire("buttonCont/betMaxBtn", [](MachineScreen& m) { m.maxAndSpin(); });
  wire("buttonCont/settingBtn", [](MachineScreen& m) { m.prnt_->events().openSettingPage(true); });
  wire("buttonCont/videoBtn", [](MachineScreen& m) { m.showVideo(); });
  wire("buttonCont/leaderBoardBtn", [](MachineScreen& m) { m.prnt_->events().showLeaderBoard(); });
  wire("soundOnOff", [](MachineScreen& m) { m.prnt_->events().changeSoundStatus(); });
  wire("DONbtn", [](MachineScreen& m) { m.openDonGame(); });
  wire("infoBtn", [](MachineScreen& m) { m.info_->openPays(); });

  setText("betText", std::to_string(bet_.money()));
  setText("creditText", formatNumber(balance()));
  setText("winText", "0");
  setVisible("DONbtn", false);
  for (int i = 1; i <= 3; ++i) {
    std::string name = "animation" + std::to_string(i);
    setVisible(name, false);
    if (auto a = partAs<Clip>(name)) a->gotoLabel("empty");
  }
  for (std::string_view dbg : kDebugButtons) {
    const std::string which(dbg);
    if (debugButtonsTakeTaps())
      wire(which, [which](MachineScreen& m) { m.alterLayout(which); });
    else if (auto b = part(which)) {
      // A tap passes through to what lies beneath, and neither the keys nor a screen reader meet it.
      b->mouseEnabled = false;
      b->visible = false;
    }
  }
  for (const char* hidden : {"jackpotLight1", "jackpotLight2", "jackpotLight3", "fastSpinLight", "timerDisp"})
    setVisible(hidden, false);

  startDecoration();
  if (auto snd = partAs<Clip>("soundOnOff")) snd->gotoFrame(shared.soundStatus == "off" ? 2 : 1);
  levelBar_.open(prnt_->ddSo());
  updateLevel(false);
}

bool MachineScreen::calm() const { return access::calmMotion(prnt_->ddSo(), prnt_->services()); }

// The 100x picture pulses as long as the screen lives, unless motion is calm: then it stands still
// at its drawn size.
void MachineScreen::startDecoration() {
  auto img = part("hundredXImg");
  if (!img) return;
  if (!decorationScale_) decorationScale_ = {img->scaleX, img->scaleY};
  motion().killTweensOf(img.get());
  img->scaleX = decorationScale_->first;
  img->scaleY = decorationScale_->second;
  if (calm()) return;
  TweenOptions pulse;
  pulse.repeat = -1;
  pulse.yoyo = true;
  motion().tween(img, 1000, {{Prop::ScaleX, img->scaleX * 1.1}, {Prop::ScaleY, img->scaleY * 1.1}}, pulse);
}

void MachineScreen::calmChanged() { startDecoration(); }

void MachineScreen::resizeLayout() {
  if (auto bar = part("buttonCont")) bar->y = prnt_->shared().realHeight;
}

void MachineScreen::alterLayout(const std::string& which) {
  // Only the height button does anything: it lets a tester try further stretches of the screen.
  if (which == "stageHeight") view_->scaleY *= fit_.stretch;
}

// ---- Controls -----------------------------------------------------------------------------------

void MachineScreen::disableButton() {
  for (const char* b : {"buttonCont/spinBtn", "buttonCont/betOneBtn", "buttonCont/betMaxBtn"})
    if (auto p = part(b)) p->mouseEnabled = false;
}

void MachineScreen::enableButton() {
  for (const char* b : {"buttonCont/spinBtn", "buttonCont/betOneBtn", "buttonCont/betMaxBtn"})
    if (auto p = part(b)) p->mouseEnabled = true;
}

void MachineScreen::disableAutoSpin() {
  setVisible("buttonCont/spinStopBtn", false);
  setVisible("buttonCont/spinBtn", true);
}

void MachineScreen::alterBet() {
  bet_.betOne(balance());
  setText("betText", std::to_string(bet_.money()));
}

void MachineScreen::maxAndSpin() {
  bet_.maxBet(balance());
  setText("betText", std::to_string(bet_.money()));
  moveReel();
}

// ---- Spin ---------------------------------------------------------------------------------------

void MachineScreen::moveReel() {
  std::int64_t bal = balance();
  if (bet_.fitTo(bal)) setText("betText", std::to_string(bet_.money()));
  winMoney = 0;
  winMoneyAnim = 0;
  winMoneyCount_ = nullptr;
  endBigWin();
  setText("winText", "0");
  bal = subCredits(bal, bet_.money());
  // In the flush that takes the bet: the spin's row, its whole outcome and the win it owes.
  spinRecord_ = prnt_->history().spinStarted(table_->number, bet_.money());
  drawOutcome();
  setBalance(bal);
  for (const char* light : {"jackpotLight1", "jackpotLight2", "jackpotLight3", "fastSpinLight"})
    setVisible(light, false);
  setText("creditText", formatNumber(bal));
  for (int r = 1; r <= 3; ++r) spinReel(r);
  auto self = shared_from_this();
  for (int r = 1; r <= 3; ++r) reelSpinTime_[r - 1] = motion().after(500.0 * r, [self, r] { self->finishSpin(r); });
  spinHeld_ = true;
  disableButton();
  setVisible("DONbtn", false);
  for (int i = 1; i <= 3; ++i) {
    std::string name = "animation" + std::to_string(i);
    setVisible(name, false);
    if (auto a = partAs<Clip>(name)) a->gotoLabel("empty");
  }
  auto channel = prnt_->services().sound->play("spinSnd");
  if (table_->cutSpinSound) spinSound_ = channel;
  // A hidden win box need not keep playing its frames.
  if (auto box = partAs<Clip>("winBoxAnim")) {
    box->visible = false;
    box->stop();
  }
}

namespace {
// A reel running at speed shows its symbols smeared by the motion (frame 2 of each stop) and sharp
// again (frame 1) from the moment it lands.
void showReelMotion(const DisplayPtr& strip, bool running) {
  if (!strip) return;
  for (const auto& stop : strip->children())
    if (auto c = std::dynamic_pointer_cast<Clip>(stop); c && c->totalFrames() >= 2) c->gotoFrame(running ? 2 : 1);
}

// With calm motion a running reel does not race: it stands, its symbols smeared and dimmed, until
// it lands (no symbol sweeps past twelve times a second).
constexpr double kCalmReelAlpha = 0.45;
constexpr double kCalmReelDimMs = 250;
}  // namespace

void MachineScreen::spinReel(int r) {
  DisplayPtr strip = reel(r);
  if (!strip) return;
  showReelMotion(strip, true);
  if (calm()) {
    motion().killTweensOf(strip.get());
    motion().tween(strip, kCalmReelDimMs, {{Prop::Alpha, kCalmReelAlpha}});
    return;
  }
  auto self = shared_from_this();
  TweenOptions leg;
  leg.ease = ease::linear;
  leg.onComplete = [self, r] { self->spinReel(r); };
  motion().tween(strip, 2000, {{Prop::Y, 5000, true}}, leg);
}

void MachineScreen::drawForceNumbers() {
  const ForceNumbers f = vm::drawForceNumbers(*prnt_->services().random);
  oddRandom = f.oddRandom;
  oddWinRandom = f.oddWinRandom;
}

void MachineScreen::drawOutcome() {
  drawForceNumbers();
  for (int r = 1; r <= 3; ++r)
    drawn_[static_cast<std::size_t>(r - 1)] =
        vm::drawStop(*table_, r, ForceNumbers{oddRandom, oddWinRandom}, *prnt_->services().random);
  const std::array<double, 3> rest = table_->nudges ? nudgeStops(drawn_).stops : drawn_;
  spinPending_ = true;
  spinRest_ = rest;
  // The pick's multiplier is spent when the spin pays, not here.
  spinWin_ = payout(evaluate(table_->number, rest[0], rest[1], rest[2]).multiple, bet_.money(), modifiersNow());
  spinDue_ = Ledger(prnt_->ddSo()).owe(spinWin_.amount, countForName(CountFor::spin), spinRecord_);
  writeSpinInProgress(prnt_->ddSo(), SpinInProgress{table_->number, bet_.money(), rest, spinWin_.amount,
                                                    spinWin_.multiplier, rest[2] == table_->wheelStop, spinRecord_});
}

void MachineScreen::finishSpin(int r) {
  DisplayPtr strip = reel(r);
  if (strip) motion().killTweensOf(strip.get());
  showReelMotion(strip, false);
  if (strip) strip->alpha = 1;  // a calm reel's dimming ends as it lands
  const double i = drawn_[static_cast<std::size_t>(r - 1)];
  if (table_->debugNames)
    setText("logs", "overall: " + std::to_string(oddWinRandom) + "\n winRandom :" + std::to_string(oddRandom) +
                        "\n selected: " + stopDebugName(*table_, i));
  if (strip) {
    strip->y = stopY(i) + kOvershoot;
    motion().tween(strip, 200, {{Prop::Y, stopY(i)}});
  }
  (r == 1 ? num1 : r == 2 ? num2 : num3) = i;
  if (r == 3 && table_->cutSpinSound && spinSound_) spinSound_->stop();

  Sound& sound = *prnt_->services().sound;
  if (table_->lightStops[static_cast<std::size_t>(r - 1)].contains(i)) {
    std::string light = "jackpotLight" + std::to_string(r);
    setVisible(light, true);
    auto self = shared_from_this();
    motion().after(200, [self, light] { self->setVisible(light, false); });
    sound.play("bigWinStop");
  } else {
    sound.play("reelStopSnd");
  }

  if (r == 2 && table_->fastSpinStops.contains(*num1) && table_->fastSpinStops.contains(*num2)) startFastSpin();
  if (r == 3) {
    auto self = shared_from_this();
    motion().after(200, [self] {
      double a = self->num1.value_or(0), b = self->num2.value_or(0), c = self->num3.value_or(0);
      if (self->table_->nudges)
        self->checkNudge(a, b, c);
      else
        self->checkPayout(a, b, c);
    });
  }
}

void MachineScreen::startFastSpin() {
  auto self = shared_from_this();
  const bool calmly = calm();
  if (DisplayPtr strip = reel(3); strip && !calmly) {  // a calm reel stands as it did
    motion().killTweensOf(strip.get());
    showReelMotion(strip, true);
    TweenOptions fast;
    fast.ease = ease::linear;
    fast.onComplete = [self] { self->spinReel(3); };
    motion().tween(strip, 5000, {{Prop::Y, 20000, true}}, fast);
  }
  reelSpinTime_[2].cancel();
  reelSpinTime_[2] = motion().after(3800, [self] { self->finishSpin(3); });
  if (DisplayPtr light = part("fastSpinLight")) {
    light->visible = true;
    light->alpha = 1;
    TweenOptions flash;
    flash.repeat = calmly ? 0 : 10;  // eleven fades: out, in, ... out; calm: one slow fade out
    flash.yoyo = true;
    std::weak_ptr<DisplayObject> weakLight = light;
    flash.onComplete = [weakLight] {
      if (auto l = weakLight.lock()) l->visible = false;
    };
    motion().tween(light, calmly ? 3300 : 300, {{Prop::Alpha, 0}}, flash);
  }
  prnt_->services().sound->play("fastSpinSnd");
}

void MachineScreen::checkNudge(double numOne, double numTwo, double numThree) {
  const Nudge n = nudgeStops({numOne, numTwo, numThree});
  for (const NudgeMove& move : n.moves)
    if (DisplayPtr strip = reel(move.reel)) {
      TweenOptions o;
      o.delayMs = move.delaySeconds * 1000;
      motion().tween(strip, 500, {{Prop::Y, move.by, true}}, o);
    }
  num1 = n.stops[0];
  num2 = n.stops[1];
  num3 = n.stops[2];
  nudgeDelay = n.delaySeconds;
  auto self = shared_from_this();
  motion().after(nudgeDelay * 1000, [self] {
    self->checkPayout(self->num1.value_or(0), self->num2.value_or(0), self->num3.value_or(0));
    self->nudgeDelay = 0;
  });
}

// ---- Payout -------------------------------------------------------------------------------------

PayoutModifiers MachineScreen::modifiersNow() const {
  PayoutModifiers modifiers;
  modifiers.doubleTime = prnt_->shared().doubleTimerActive;
  if (singleMultiplier) modifiers.pick = static_cast<std::int64_t>(singleMultiplierVal);
  return modifiers;
}

void MachineScreen::checkPayout(double s1, double s2, double s3) {
  const Evaluation e = evaluate(table_->number, s1, s2, s3);
  prnt_->services().announce(reelsSaid(e, s3 == table_->wheelStop));
  const bool classNumbered = table_->classNumbered;
  if (classNumbered) setText("logs", classDebugText(e));
  const SpinWin win = payout(e.multiple, bet_.money(), modifiersNow());
  singleMultiplier = false;
  if (std::exchange(spinPending_, false) && spinRest_ == std::array<double, 3>{s1, s2, s3} &&
      win.amount != spinWin_.amount) {
    // Double time began or ended, or a pick was won, while the reels turned: the spin pays with the
    // modifiers in force now, and its record says so before its count starts.
    spinWin_ = win;
    setCountDueOf(spinDue_, win.amount, CountFor::spin);
    const SpinRecords r = readSpinRecords(prnt_->ddSo());
    if (const SpinInProgress* spin = r.spin(spinRecord_)) {
      SpinInProgress paid = *spin;
      paid.win = win.amount;
      paid.multiplier = win.multiplier;
      writeSpinInProgress(prnt_->ddSo(), paid);
    }
    prnt_->ddSo().flush();
  }
  if (win.plain > 0) {
    if (auto box = partAs<Clip>("winBoxAnim")) {
      box->visible = true;
      box->gotoFrame(2);
      // Its lights chase at the display's frame rate; calm, they stay lit.
      if (!calm()) motion().playTimeline(box);
    }
    for (int i = 0; i < 3; ++i)
      if (e.animate[static_cast<std::size_t>(i)]) setVisible("animation" + std::to_string(i + 1), true);
    if (classNumbered)
      beepSymbol(e.classNumber);
    else
      beepSymbol();
    setVisible("DONbtn", true);
  }
  spinMultiplier_ = win.multiplier;
  countWin(win.amount, CountFor::spin, std::exchange(spinDue_, 0));
  if (win.amount > 0) replayWin();
  celebrateBigWin(win.amount);
}

void MachineScreen::beepSymbol(const std::optional<std::array<double, 3>>& classNumbers) {
  const std::optional<double> stops[3] = {num1, num2, num3};
  const bool calmly = calm();
  for (int i = 0; i < 3; ++i) {
    auto clip = partAs<Clip>("animation" + std::to_string(i + 1));
    if (!clip) continue;
    clip->alpha = 0;
    double frame = classNumbers ? (*classNumbers)[static_cast<std::size_t>(i)] + 1 : stops[i].value_or(-2) + 1;
    clip->gotoFrame(frame);  // a half step names no frame: the clip keeps the one it shows
    if (calmly) {
      // One slow glow of all three over the blink's 1.6 s, in place of its eight quick fades.
      TweenOptions glow;
      glow.repeat = 1;
      glow.yoyo = true;
      motion().tween(clip, 800, {{Prop::Alpha, 1}}, glow);
      continue;
    }
    TweenOptions in;
    in.delayMs = 200.0 * i;
    in.repeat = 1;
    in.yoyo = true;
    if (i == 2) {
      std::weak_ptr<MachineScreen> weak = weak_from_this();
      in.onComplete = [weak] {
        if (auto me = weak.lock()) me->animateFull();
      };
    }
    motion().tween(clip, 200, {{Prop::Alpha, 1}}, in);
  }
}

void MachineScreen::animateFull() {
  for (int i = 1; i <= 3; ++i) {
    auto clip = part("animation" + std::to_string(i));
    if (!clip) continue;
    TweenOptions twice;
    twice.repeat = 3;  // in, out, in, out
    twice.yoyo = true;
    motion().tween(clip, 200, {{Prop::Alpha, 1}}, twice);
  }
}

void MachineScreen::replayWin() {
  auto channel = prnt_->services().sound->play("winCountSnd");
  winCountChannel_ = channel;
  std::weak_ptr<MachineScreen> weak = weak_from_this();
  std::weak_ptr<SoundChannel> weakChannel = channel;
  channel->onEnd = [weak, weakChannel] {
    auto me = weak.lock();
    // Loop only while this channel is still the count's one (countOver stops it).
    if (me && me->winCountChannel_ == weakChannel.lock()) me->replayWin();
  };
}

void MachineScreen::countWin(std::int64_t amount, CountFor source, int due) {
  auto count = std::make_shared<Count>(startCount(amount, source));
  // The credit is written down as due before the count shows it, so that a game killed during
  // the count pays it at its next start.
  if (!due && count->amount > 0) {
    due = Ledger(prnt_->ddSo()).owe(count->amount, countForName(source));
    prnt_->ddSo().flush();
  }
  count->due = due;
  if (holdOf(source) == CountHold::reward) ++rewardCounts_;
  tickCount(count);
}

void MachineScreen::tickCount(const std::shared_ptr<Count>& count) {
  winMoney = count->amount;
  winMoneyCount_ = count;
  auto self = shared_from_this();
  motion().after(kCountTickMs, [self, count] {
    const CountTick tick = nextTick(*count, self->winMoneyAnim);
    self->winMoneyAnim = tick.shown;
    self->setText("winText", formatNumber(self->winMoneyAnim));
    self->setText("creditText", formatNumber(creditsWhileCounting(*count, self->balance(), self->winMoneyAnim)));
    if (self->bigWin_ && self->bigWinCount_.lock() == count)
      if (auto t = self->bigWin_->childAs<TextField>("bigWinAmount")) t->text = formatNumber(self->winMoneyAnim);
    if (tick.reached)
      self->countOver(count);
    else
      self->tickCount(count);
  });
}

void MachineScreen::countOver(const std::shared_ptr<Count>& count) {
  const std::int64_t amount = count->amount;
  count->over = true;
  lastCountFor_ = count->source;
  countEnding_ = true;
  setText("singleMulVal", "");
  checkSpinStreak();
  winMoneyAnim = amount;
  setText("winText", formatNumber(winMoneyAnim));
  const std::int64_t bal = addCredits(balance(), creditedAtEnd(*count));
  Ledger(prnt_->ddSo()).settle(count->due);  // in the flush that credits it
  recordCount(*count);                       // and so is the spin's record
  setBalance(bal);
  countEnding_ = false;
  setText("creditText", formatNumber(bal));
  prnt_->services().announce(
      countSaid(count->source, amount, count->source == CountFor::spin ? bigWinTier(amount, bet_.money()) : 0, bal));
  switch (holdOf(count->source)) {
    case CountHold::spin:
      spinHeld_ = false;
      if (num3 && *num3 == table_->wheelStop) {
        num3 = -1;
        // A wheel landed after the player left is discarded with the screen, as an open one is.
        if (!left_) {
          wheelHeld_ = true;
          activateSpinWheel();
        }
      }
      break;
    case CountHold::wheel: wheelHeld_ = false; break;
    case CountHold::reward: rewardCounts_ = std::max(0, rewardCounts_ - 1); break;
    case CountHold::none: break;
  }
  releaseButtons();
  if (bigWin_ && bigWinCount_.lock() == count) bigWinShown(amount);
  if (amount > 0) {
    if (winCountChannel_) winCountChannel_->stop();
    prnt_->services().sound->play("winEndSnd");
  }
  if (bal <= catalogue::kNoCreditsAtMost) prnt_->events().openMessageBox();
  ++totalSpin;
  if (totalSpin == 1) prnt_->events().openRatePage();
}

void MachineScreen::recordCount(const Count& count) {
  SpinHistory& history = prnt_->history();
  if (count.source == CountFor::spin) {
    history.spinPaid(spinRecord_, {num1.value_or(0), num2.value_or(0), num3.value_or(0)}, count.amount,
                     spinMultiplier_);
    endSpinInProgress(prnt_->ddSo(), spinRecord_);
    // A wheel landed after the player left goes with the screen; one still to spin is owed.
    if (!left_ && num3 && *num3 == table_->wheelStop)
      writeWheelOwed(prnt_->ddSo(), WheelOwed{table_->number, bet_.money(), spinRecord_});
  } else if (count.source == CountFor::cardGame) {
    history.cardCredits(count.amount);
  } else if (count.source == CountFor::gift) {
    history.credited(Outside::gift, count.amount - count.staked);  // a stake taken of it was booked then
  } else if (count.source == CountFor::levelReward) {
    history.credited(Outside::levelReward, count.amount - count.staked);
  } else if (count.source == CountFor::wheelPrize)
    history.wheelPaid(spinRecord_, count.amount);
}

void MachineScreen::releaseButtons() {
  if (!buttonsHeld()) enableButton();
}

void MachineScreen::showVideo() {
  prnt_->events().displayIncentivizedAd(0, catalogue::kDoubleTimeGrant, shared_from_this());
}

// ---- Diamonds and levels ------------------------------------------------------------------------

DisplayPtr MachineScreen::popUp(const std::string& clip) {
  DisplayPtr page = art_.makeOrEmpty(clip);
  view_->addChild(page);
  return page;
}

void MachineScreen::updateDiamond() {
  earnDiamonds(prnt_->ddSo(), bet_.money());
  updateLevel(true);
}

void MachineScreen::updateLevel(bool animate) {
  const LevelBar::Shown shown = levelBar_.check(prnt_->ddSo());
  if (shown.levelledUp) {
    shouldOpenLevelUpPage = true;
    levelUpDisplay(animate);
  } else {
    plainLevelDisplay(animate, shown);
  }
}

void MachineScreen::fillLevelBar(double share, bool animate) {
  auto mask = part("levelBar/levelMask");
  if (!mask) return;
  if (!animate) {
    motion().killTweensOf(mask.get());
    mask->scaleX = share;
    return;
  }
  TweenOptions o;
  o.ease = ease::quintOut;
  motion().tween(mask, 3000, {{Prop::ScaleX, share}}, o);
}

void MachineScreen::plainLevelDisplay(bool animate, const LevelBar::Shown& shown) {
  setText("levelNumberDisplay", shortestDecimal(shown.level));
  fillLevelBar(shown.share, animate);
  if (animate)
    if (auto bar = part("levelBar")) {
      bar->tintColor = 0x0fffff;
      TweenOptions in;
      std::weak_ptr<DisplayObject> weakBar = bar;
      std::weak_ptr<MachineScreen> weak = weak_from_this();
      in.onComplete = [weak, weakBar] {
        auto me = weak.lock();
        auto b = weakBar.lock();
        if (me && b) me->motion().tween(b, me->calm() ? 500 : 100, {{Prop::TintAmount, 0}});
      };
      motion().tween(bar, 1000, {{Prop::TintAmount, 1}}, in);
    }
}

void MachineScreen::levelUpDisplay(bool animate) {
  if (auto mask = part("levelBar/levelMask")) {
    motion().killTweensOf(mask.get());
    mask->scaleX = 1;
  }
  // The bar celebrates: white for 1 s, off in 0.1 s, then eight 0.3 s legs toward #0FFFFF and back.
  // Calm, it glows toward #0FFFFF once, slowly, and fades when the new level shows.
  const bool calmly = calm();
  if (auto bar = part("levelBar"); bar && calmly) {
    bar->tintColor = 0x0fffff;
    motion().tween(bar, 1100, {{Prop::TintAmount, 1}});
  } else if (bar) {
    bar->tintColor = 0xffffff;
    std::weak_ptr<DisplayObject> weakBar = bar;
    std::weak_ptr<MachineScreen> weak = weak_from_this();
    TweenOptions white;
    white.onComplete = [weak, weakBar] {
      auto me = weak.lock();
      auto b = weakBar.lock();
      if (!me || !b) return;
      TweenOptions off;
      off.onComplete = [weak, weakBar] {
        auto me2 = weak.lock();
        auto b2 = weakBar.lock();
        if (!me2 || !b2) return;
        b2->tintColor = 0x0fffff;
        TweenOptions pulse;
        pulse.repeat = 7;
        pulse.yoyo = true;
        me2->motion().tween(b2, 300, {{Prop::TintAmount, 1}}, pulse);
      };
      me->motion().tween(b, 100, {{Prop::TintAmount, 0}}, off);
    };
    motion().tween(bar, 1000, {{Prop::TintAmount, 1}}, white);
  }
  // When the pulsing is over the new level shows and the carried diamonds fill the bar against the
  // requirement of the level just completed. A timer, not the end of a tint tween: a later count
  // end may restart the tint, and the level must still move on.
  auto self = shared_from_this();
  motion().after(3500, [self, animate, calmly] {
    const LevelBar::Shown shown = self->levelBar_.levelUpShown(self->prnt_->ddSo());
    if (auto bar = self->part("levelBar")) self->motion().tween(bar, calmly ? 500 : 100, {{Prop::TintAmount, 0}});
    self->setText("levelNumberDisplay", shortestDecimal(shown.level));
    self->fillLevelBar(shown.share, animate);
  });
  openLevelUpMsg();
}

void MachineScreen::openLevelUpMsg() {
  if (!shouldOpenLevelUpPage) return;
  shouldOpenLevelUpPage = false;
  const double level = prnt_->ddSo().number("levelNumber").value_or(1);
  const std::int64_t reward = levelReward(level);
  if (left_) {
    // Nobody is there to tap OK: the reward is due all the same.
    payLevelReward(reward, 0, false);
    return;
  }
  // The reward the message shows is due from the moment it shows.
  const int due = Ledger(prnt_->ddSo()).owe(reward, countForName(CountFor::levelReward));
  prnt_->ddSo().flush();
  DisplayPtr msg = popUp("levelUpMsg");
  levelUpMsgPage = msg;
  openRewards_.push_back({msg, due, reward});
  if (auto t = msg->childAs<TextField>("levelDisplay")) t->text = shortestDecimal(level);
  if (auto t = msg->childAs<TextField>("winCredit"))
    t->text = std::to_string(reward);  // plain digits, as the message has them
  if (auto badge = msg->find("newMachineMc")) badge->visible = catalogue::announcesNewMachine(level);
  prnt_->services().announce("Level " + shortestDecimal(level) + ", reward " + formatNumber(reward) +
                             (catalogue::announcesNewMachine(level) ? ", a new machine opens" : ""));
  std::weak_ptr<DisplayObject> weakMsg = msg;
  onTap(msg, "okBtn", [weakMsg](MachineScreen& m) {
    if (auto shown = weakMsg.lock()) m.closeLevelUpMsg(shown);
  });
  prnt_->interstitials().levelUpOpened();
}

void MachineScreen::closeLevelUpMsg(const DisplayPtr& msg) {
  auto open = std::find_if(openRewards_.begin(), openRewards_.end(), [&](const OpenReward& r) { return r.msg == msg; });
  if (open == openRewards_.end()) return;  // already closed
  const OpenReward reward = *open;
  openRewards_.erase(open);
  msg->removeFromParent();
  if (levelUpMsgPage == msg) levelUpMsgPage = nullptr;
  payLevelReward(reward.amount, reward.due, true);
}

void MachineScreen::payLevelReward(std::int64_t reward, int due, bool fromMessage) {
  winMoney = reward;
  disableButton();
  countWin(reward, CountFor::levelReward, due);
  if (fromMessage) prnt_->interstitials().levelUpClosed();
}

// ---- Bonus wheel ---------------------------------------------------------------------------------

void MachineScreen::placePage(const DisplayPtr& page) {
  view_->addChild(page);
  // The machine stretches on tall displays; its bonus pages keep their own proportions.
  if (fit_.tall) page->scaleY /= fit_.stretch;
}

void MachineScreen::activateSpinWheel() {
  spinWheelPage = SpinWheel::create(shared_from_this(), art_);
  DisplayPtr page = spinWheelPage->view();
  placePage(page);
  const double finalY = page->y;
  page->y = finalY - 600;
  motion().tween(page, 750, {{Prop::Y, finalY}});
  prnt_->interstitials().wheelOpened();
  disableAutoSpin();
  disableButton();
  setVisible("DONbtn", false);
}

void MachineScreen::wheelSpun(int multiple) {
  // The segment is drawn as the wheel starts to turn: from then on its prize is the player's.
  spinPrize = vm::wheelPrize(multiple, bet_.money());
  wheelDue_ = Ledger(prnt_->ddSo()).owe(spinPrize, countForName(CountFor::wheelPrize), spinRecord_);
  writeWheelOwed(prnt_->ddSo(), std::nullopt);
  prnt_->ddSo().flush();
}

void MachineScreen::removeSpinWheel() {
  if (left_) {
    // The wheel was spun before the player left: its prize is theirs.
    spinWheelPage = nullptr;
    countWin(spinPrize, CountFor::wheelPrize, std::exchange(wheelDue_, 0));
    return;
  }
  if (spinWheelPage) {
    DisplayPtr page = spinWheelPage->view();
    TweenOptions up;
    up.onComplete = [page] { page->removeFromParent(); };
    motion().tween(page, 750, {{Prop::Y, -600, true}}, up);
    spinWheelPage = nullptr;
  }
  DisplayPtr popUpPage = popUp("spinWheelPopUp");
  spinPopUpPage = popUpPage;
  if (auto t = popUpPage->childAs<TextField>("wheelBonus")) t->text = formatNumber(spinPrize);
  prnt_->services().announce("Wheel prize " + formatNumber(spinPrize));
  onTap(popUpPage, "collectBtn", [](MachineScreen& m) { m.collectSpinPrize(); });
}

void MachineScreen::collectSpinPrize() {
  if (!spinPopUpPage) return;
  countWin(spinPrize, CountFor::wheelPrize, std::exchange(wheelDue_, 0));
  replayWin();
  spinPopUpPage->removeFromParent();
  spinPopUpPage = nullptr;
  prnt_->interstitials().wheelPrizeCollected();
}

// ---- Double or nothing --------------------------------------------------------------------------

void MachineScreen::openDonGame() {
  if (DONGamePage) return;  // one game at a time: the button stays up while a game is open
  const CardGameStake taken = cardGameStake(winMoney, winMoneyCount_ && !winMoneyCount_->over, balance());
  const std::int64_t stake = taken.amount;
  // Nothing to stake (a win already spent, a balance of 0): there is no game to play for it.
  if (stake <= 0) {
    setVisible("DONbtn", false);
    return;
  }
  DONGamePage = DONGame::create(shared_from_this(), art_);
  DisplayPtr page = DONGamePage->view();
  placePage(page);
  // The open game holds the machine's buttons, as the open wheel does: no spin under it.
  disableButton();
  // Until a colour is picked the stake is still the player's: a game killed now gives it back.
  donDue_ = Ledger(prnt_->ddSo()).owe(stake, countForName(CountFor::cardGame));
  prnt_->history().cardCredits(-stake);
  if (taken.fromCount) {
    // A stake taken of a gift or a level reward still counting is that much of it credited and
    // staked at once: a kill now pays the rest of the count as its own kind, and the stake back.
    if (auto outside = outsideKind(winMoneyCount_->source)) prnt_->history().credited(*outside, stake);
    // So the stored balance never dips below what the player really had.
    winMoneyCount_->staked = stake;
    setCountDue(*winMoneyCount_, winMoneyCount_->amount - stake);
    donStakeCount_ = winMoneyCount_;
    prnt_->ddSo().flush();
  } else {
    setBalance(subCredits(balance(), stake));
  }
  DONGamePage->setStake(stake);
  donRecord_ = spinRecord_;
  if (auto t = page->childAs<TextField>("currentWin")) t->text = formatNumber(stake);
  if (auto t = page->childAs<TextField>("possibleWin")) t->text = formatNumber(mulCredits(2, stake));
  showBalance();
  if (auto b = part("DONbtn")) b->mouseEnabled = false;
  prnt_->interstitials().bonusGameOpened();
}

void MachineScreen::closeDonGame(std::int64_t amount) {
  if (DONGamePage) DONGamePage->view()->removeFromParent();
  DONGamePage = nullptr;
  donStakeCount_ = nullptr;
  const int due = std::exchange(donDue_, 0);
  if (amount > 0) {
    countWin(amount, CountFor::cardGame, due);  // its end gives the buttons back
    replayWin();
  } else {
    setText("winText", "0");
    releaseButtons();
  }
  if (auto b = part("DONbtn")) {
    b->visible = false;
    b->mouseEnabled = true;
  }
  prnt_->interstitials().bonusGameClosed();
}

// ---- Big win -----------------------------------------------------------------------------------

namespace {
constexpr double kBigWinHoldMs = 2000;  // after its count ends, before it fades
// The calm coins' columns: outside the reels' frame (380 units either side of the middle), from the
// reels' top down.
constexpr double kCalmCoinsX = 432;
constexpr double kCalmCoinsTop = 720;
constexpr double kCalmCoinsStep = 76;
}  // namespace

void MachineScreen::celebrateBigWin(std::int64_t amount) {
  const int tier = bigWinTier(amount, bet_.money());
  if (tier == 0) return;
  // It only shows: it takes no taps, and the count, the crediting and the buttons run beneath it
  // exactly as for any other win.
  endBigWin();
  bigWin_ = popUp("bigWinMc");
  bigWin_->mouseEnabled = false;
  bigWinCount_ = winMoneyCount_;
  const bool calmly = calm();
  if (auto banner = bigWin_->childAs<Clip>("banner")) {
    banner->gotoFrame(tier);
    if (calmly) {  // calm: it fades in at its size
      banner->alpha = 0;
      motion().tween(banner, 400, {{Prop::Alpha, 1}});
    } else {
      banner->scaleX = banner->scaleY = 0.3;
      TweenOptions pop;
      pop.ease = ease::backOut;
      motion().tween(banner, 400, {{Prop::ScaleX, 1}, {Prop::ScaleY, 1}}, pop);
    }
  }
  setText("bigWinMc/bigWinAmount", "0");
  for (int i = 1; i <= 12; ++i)
    if (auto coin = bigWin_->find("coin" + std::to_string(i))) {
      const double scattered = 90.0 * ((i * 7) % 12);  // a scattered order across the screen
      if (calmly) {
        // Calm: no shower. The coins stand in two columns beside the reels, clear of every figure,
        // one after another, each fading in where it stays.
        coin->x = (i % 2 ? -1 : 1) * kCalmCoinsX;
        coin->y = kCalmCoinsTop + kCalmCoinsStep * ((i - 1) / 2);
        coin->alpha = 0;
        TweenOptions show;
        show.delayMs = scattered;
        motion().tween(coin, 600, {{Prop::Alpha, 1}}, show);
        continue;
      }
      TweenOptions fall;
      fall.ease = ease::linear;
      fall.delayMs = scattered;
      motion().tween(coin, 1400, {{Prop::Y, 1500, true}, {Prop::Rotation, 540, true}}, fall);
    }
  prnt_->services().sound->play("bigWinSnd");
}

void MachineScreen::bigWinShown(std::int64_t amount) {
  if (auto t = bigWin_->childAs<TextField>("bigWinAmount")) t->text = formatNumber(amount);
  std::weak_ptr<MachineScreen> weak = weak_from_this();
  std::weak_ptr<DisplayObject> shown = bigWin_;
  TweenOptions fade;
  fade.delayMs = kBigWinHoldMs;
  fade.onComplete = [weak, shown] {
    auto me = weak.lock();
    if (me && me->bigWin_ && me->bigWin_ == shown.lock()) me->endBigWin();
  };
  motion().tween(bigWin_, 400, {{Prop::Alpha, 0}}, fade);
}

void MachineScreen::endBigWin() {
  if (!bigWin_) return;
  motion().killTweensOf(bigWin_.get());
  bigWin_->removeFromParent();
  bigWin_ = nullptr;
}

// ---- Leaving the machine ------------------------------------------------------------------------

void MachineScreen::leave() {
  if (left_) return;
  left_ = true;
  if (DONGamePage && !DONGamePage->decided()) {
    // No colour was picked: the stake goes back to where it came from.
    const std::int64_t stake = DONGamePage->stake();
    DONGamePage->view()->removeFromParent();
    DONGamePage = nullptr;
    Ledger(prnt_->ddSo()).settle(std::exchange(donDue_, 0));
    prnt_->history().cardCredits(stake);
    if (donStakeCount_ && !donStakeCount_->over) {
      // Back into its count, which books it when it ends.
      if (auto outside = outsideKind(donStakeCount_->source)) prnt_->history().credited(*outside, -stake);
      donStakeCount_->staked = 0;
      setCountDue(*donStakeCount_, donStakeCount_->amount);
      prnt_->ddSo().flush();
    } else {
      credit(stake);
    }
    donStakeCount_ = nullptr;
  }
  if (spinPopUpPage) {
    spinPopUpPage->removeFromParent();
    spinPopUpPage = nullptr;
    countWin(spinPrize, CountFor::wheelPrize, std::exchange(wheelDue_, 0));
  }
  for (const OpenReward& r : std::exchange(openRewards_, {})) {
    r.msg->removeFromParent();
    payLevelReward(r.amount, r.due, false);
  }
  levelUpMsgPage = nullptr;
  // A spin still in play goes on to the end of its count, but a wheel it lands on goes with the
  // screen (see countOver): its record says so, so that a kill before that end offers no wheel.
  const SpinRecords records = readSpinRecords(prnt_->ddSo());
  if (const SpinInProgress* spin = records.spin(spinRecord_); spin && spin->wheel) {
    SpinInProgress noWheel = *spin;
    noWheel.wheel = false;
    writeSpinInProgress(prnt_->ddSo(), noWheel);
    prnt_->ddSo().flush();
  }
  // An open wheel not yet spun goes with the screen the player left.
  if (spinWheelPage && prnt_->ddSo().get("wheelOwed").index() != 0) {
    writeWheelOwed(prnt_->ddSo(), std::nullopt);
    prnt_->ddSo().flush();
  }
}

void MachineScreen::offerWheel(long long bet, int row) {
  bet_.restore(bet);
  setText("betText", std::to_string(bet_.money()));
  spinRecord_ = row;
  num3 = -1;
  wheelHeld_ = true;
  activateSpinWheel();
}

void MachineScreen::cardGameDecided(std::int64_t won) {
  // A right pick owes twice the stake; a wrong one owes nothing any more.
  Ledger(prnt_->ddSo()).setDue(donDue_, won);
  if (won <= 0) donDue_ = 0;
  if (DONGamePage) prnt_->history().cardGame(donRecord_, DONGamePage->stake(), won > 0);
  prnt_->services().announce(won > 0 ? "Double or nothing: won " + formatNumber(won) : "Double or nothing: lost");
  prnt_->ddSo().flush();
}

void MachineScreen::setCountDue(Count& count, std::int64_t amount) { setCountDueOf(count.due, amount, count.source); }

void MachineScreen::setCountDueOf(int& due, std::int64_t amount, CountFor source) {
  Ledger ledger(prnt_->ddSo());
  if (amount <= 0) {
    ledger.settle(std::exchange(due, 0));
  } else if (due) {
    ledger.setDue(due, amount);
  } else {
    due = ledger.owe(amount, countForName(source), source == CountFor::spin ? spinRecord_ : 0);
  }
}

// ---- Spin streak and multiplier pick ------------------------------------------------------------

void MachineScreen::checkSpinStreak() {
  long long& total = prnt_->shared().totalSpins;
  total += 1;
  if (!opensPick(total)) {
    updateDiamond();
    return;
  }
  if (miniGamePage) return;  // never a second pick while one is open
  prnt_->interstitials().bonusGameOpened();
  miniGamePage = popUp("miniGame");
  for (int b = 1; b <= 6; ++b)
    onTap(miniGamePage, "box" + std::to_string(b), [](MachineScreen& m) { m.openMultiplier(); });
}

void MachineScreen::openMultiplier() {
  if (!miniGamePage) return;
  miniGamePage->removeFromParent();
  miniGamePage = nullptr;
  singleMultiplier = true;
  singleMultiplierVal = pickMultiplier(prnt_->services().random->next());
  DisplayPtr page = popUp("congratsPageMc");
  congoPage = page;
  if (auto t = page->childAs<TextField>("multiVal")) t->text = shortestDecimal(singleMultiplierVal) + "x";
  std::weak_ptr<DisplayObject> weakPage = page;
  onTap(page, "thankYou", [weakPage](MachineScreen& m) {
    if (auto shown = weakPage.lock()) m.removeCongo(shown);
  });
}

void MachineScreen::removeCongo(const DisplayPtr& page) {
  page->removeFromParent();
  if (congoPage == page) congoPage = nullptr;
  prnt_->interstitials().bonusGameClosed();
  setText("singleMulVal", "x" + shortestDecimal(singleMultiplierVal));
}

// ---- Inspection ---------------------------------------------------------------------------------

void MachineScreen::inspect(Fields& f) const {
  f("betMoney", bet_.money())("betId", bet_.id())("betArray", bet_.ladder());
  f("num1", num1)("num2", num2)("num3", num3)("oddRandom", oddRandom)("oddWinRandom", oddWinRandom);
  f("winMoney", winMoney)("winMoneyAnim", winMoneyAnim)("nudgeDelay", nudgeDelay)("aspect", aspect);
  f("totalSpin", totalSpin)("singleMultiplier", singleMultiplier)("singleMultiplierVal", singleMultiplierVal);
  f("machine", table_->number)("className", className());
  for (int r = 0; r < 3; ++r) {
    static const char* const names[3] = {"reel1SpinTime", "reel2SpinTime", "reel3SpinTime"};
    f.computed(names[r], [&] { return std::string(reelSpinTime_[r].running() ? "running" : "stopped"); });
  }
  f("diamondRequired", levelBar_.required())("shouldOpenLevelUpPage", shouldOpenLevelUpPage);
  f("levelUpMsgPage", levelUpMsgPage)("miniGamePage", miniGamePage);
  f("congoPage", congoPage)("spinWheelPage", spinWheelPage)("spinPopUpPage", spinPopUpPage);
  f("DONGamePage", DONGamePage);
  prnt_->interstitials().inspect(f);
  f.computed("lastCountFor", [&] { return std::string(lastCountFor_ ? countForName(*lastCountFor_) : "unset"); });
  f("left", left_)("bigWinMc", bigWin_);
  info_->inspect(f);
}

std::optional<std::string> MachineScreen::field(const std::string& name) const { return fieldOf(*this, name); }

}  // namespace vm
