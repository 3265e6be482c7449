#pragma once
// A machine's information pop-ups: its pay table (every paying line drawn with the machine's own
// symbols, what the wheel pays, the exact return, hit rate and wheel chance) and, behind it, the
// record of spins over all machines with the run's and all-time totals.
//
// They only show. A spin, a count or a wheel under way runs on beneath them and is paid as ever;
// nothing here draws a random number, starts a timer or touches the balance. Either closes by its
// close button, a tap outside its panel or the back key.
#include <functional>
#include <memory>
#include <string>

#include "machine/SpinHistory.h"
#include "platform/Inspect.h"
#include "platform/art/ArtLibrary.h"

namespace vm {

class InfoPopup : public std::enable_shared_from_this<InfoPopup> {
 public:
  static constexpr int kPayLinesPerPage = 22;  // two columns of eleven
  static constexpr int kSpinsPerPage = 8;

  // place: puts a pop-up on top of the machine screen (undoing its tall-display stretch).
  static std::shared_ptr<InfoPopup> create(const ArtLibrary& art, int machine, SpinHistory& history,
                                           std::function<void(const DisplayPtr&)> place);

  void openPays();     // the pay table at its first page; the history closes
  void openHistory();  // the record, newest first; the pay table closes
  // Closes whichever is open; false when neither was (the back key then goes on to leave).
  bool close();
  bool isOpen() const { return pays_ || history_; }

  void showPaysPage(int page);     // counted from 0, wrapping round
  void showHistoryPage(int page);  // counted from 0, wrapping round

  const DisplayPtr& paysPopUp() const { return pays_; }
  const DisplayPtr& historyPopUp() const { return history_; }

  void inspect(Fields& f) const;

 private:
  InfoPopup(const ArtLibrary& art, int machine, SpinHistory& history, std::function<void(const DisplayPtr&)> place);
  DisplayPtr popUp(const std::string& clip);
  void wire(const DisplayPtr& page, const std::string& path, std::function<void(InfoPopup&)> fn);
  // A picture of stop `stop` of reel `reel` (1..3) of `machine`, as its reel strip draws it.
  DisplayPtr symbol(int machine, int reel, double stop, double width, double height) const;
  int paysPages() const;
  int historyPages() const;

  const ArtLibrary& art_;
  int machine_;
  SpinHistory& records_;
  std::function<void(const DisplayPtr&)> place_;
  DisplayPtr pays_, history_;
  int paysPage_ = 0, historyPage_ = 0;
};

// The figures the pay table shows, worked out exactly from the machine's odds: "316.00 %" (to the
// hundredth, halves up), and how many spins a wheel takes on average ("23.7").
std::string percentText(__int128 num, __int128 den);
std::string oneInText(__int128 num, __int128 den);

}  // namespace vm
