// Dialogs in turn: the queue every front end's dialogs are built on.
#include <gtest/gtest.h>

#include "platform/services/DialogQueue.h"

namespace vm {
namespace {

struct Shown : DialogQueue {
  std::vector<std::string> events;
  void present(const Dialog& d) override { events.push_back("show " + d.title); }
  void withdraw(const Dialog& d, bool answered) override {
    events.push_back((answered ? "answered " : "closed ") + d.title);
  }
};

TEST(DialogQueue, EachDialogIsShownInTurnAndEachAnswerReachesItsOwnCaller) {
  Shown q;
  std::vector<std::string> answers;
  q.confirm("A", "", "OK", [&] { answers.push_back("A"); });
  q.yesNo("B", "", "YES", "NO", [&](const std::string& a) {
    answers.push_back("B " + a);
    // asked from inside an answer: it waits behind C
    q.confirm("D", "", "OK", [&] { answers.push_back("D"); });
  });
  q.confirm("C", "", "OK", [&] { answers.push_back("C"); });
  EXPECT_EQ(q.events, std::vector<std::string>{"show A"});
  EXPECT_EQ(q.count(), 3u);
  EXPECT_FALSE(q.answer("YES"));  // A has no such button
  for (const char* label : {"OK", "NO", "OK", "OK"}) EXPECT_TRUE(q.answer(label)) << label;
  EXPECT_FALSE(q.answer("OK"));
  EXPECT_EQ(answers, (std::vector<std::string>{"A", "B NO", "C", "D"}));
  EXPECT_EQ(q.events, (std::vector<std::string>{"show A", "answered A", "show B", "answered B", "show C", "answered C",
                                                "show D", "answered D"}));
}

TEST(DialogQueue, ClosingAllAnswersNone) {
  Shown q;
  int answered = 0;
  q.confirm("A", "", "OK", [&] { ++answered; });
  q.confirm("B", "", "OK", [&] { ++answered; });
  q.closeAll();
  EXPECT_FALSE(q.isOpen());
  EXPECT_FALSE(q.answer("OK"));
  EXPECT_EQ(answered, 0);
  EXPECT_EQ(q.events, (std::vector<std::string>{"show A", "closed A"}));
  // An answer that ends the app closes what waits behind it, unanswered.
  q.confirm("C", "", "OK", [&] { q.closeAll(); });
  q.confirm("D", "", "OK", [&] { ++answered; });
  EXPECT_TRUE(q.answer("OK"));
  EXPECT_FALSE(q.isOpen());
  EXPECT_EQ(answered, 0);
}

}  // namespace
}  // namespace vm
