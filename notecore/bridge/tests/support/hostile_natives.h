// The machinery of the bad-input tables of the natives: the bad inputs, the
// values they hand over in place of good ones, receivers with a fresh or a
// freed note context, the call of a native by the result type of its
// signature and the check that the answer is the native's failure, and the
// loop over a table's rows and cases.
//
// A table keeps its own argument kinds and row fields; it extends the shared
// cases with tableCase(n), names the cases a native exempts in its rows, and
// checks result kinds of its own with Failure::kCustom.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace jvmtest {

// The bad inputs; each table runs those its natives take.
enum class Bad {
  kGood,
  kNullPath,
  kEmptyPath,
  kHostilePath,
  kMissingPath,
  kFolder,
  kRandomFile,
  kPage0,
  kPageNegative,
  kPagePastEnd,
  kNullList,
  kNullElement,
  kNotAList,
  kHostileText,
  kFreedContext,
  // INT_MIN, then INT_MAX, in every int parameter (pages, counts, sizes,
  // flags) at once.
  kIntMin,
  kIntMax,
  // The first of the cases a table adds.
  kTableCase,
};

// A table's own case number n (0, 1, ...).
constexpr Bad tableCase(int n) { return static_cast<Bad>(static_cast<int>(Bad::kTableCase) + n); }

struct BadCase {
  const char* label;
  Bad kind;
};

bool isPathCase(Bad kind);
bool isPageCase(Bad kind);
// Null list, null element or not a list.
bool isListCase(Bad kind);
// INT_MIN or INT_MAX.
bool isIntCase(Bad kind);
// The int the case hands over in place of `good`: INT_MIN or INT_MAX for
// those cases.
int badInt(Bad kind, int good);

// Writes `size` random bytes of the seed's sequence to `path`, replacing it.
void writeRandomBytes(const std::string& path, unsigned seed, size_t size = 4096);

// The paths of the path cases.
struct BadPaths {
  std::string missing;
  std::string folder;
  std::string random;
  std::string hostile;
};

// The path the case hands over in place of `good` ("" for the empty and the
// null path; `good` for the cases that are not path cases).
std::string badPath(Bad kind, const std::string& good, const BadPaths& paths);
// badPath as a Java string; null for the null path.
jstring badPathString(JNIEnv* env, Bad kind, const std::string& good, const BadPaths& paths);
// One int parameter at a time: the argument at `position` (counted over all
// of the native's arguments) gets `value`, every other one its good value.
// A position of -1 sweeps nothing.
struct IntSweep {
  int position = -1;
  int value = 0;
};
// What the int argument at `position` hands over: the sweep's value at its
// position, else badInt(kind, good).
int sweptInt(const IntSweep& sweep, size_t position, Bad kind, int good);

// The page number the case hands over in place of `good` (INT_MIN and
// INT_MAX for the int cases).
int badPage(Bad kind, int good, int pastEnd, int negative = -1);
// The list the case hands over: null for the null list, `good()` with a null
// element added for the null element, the text "not a list" for not a list.
jobject badList(JNIEnv* env, Bad kind, const std::function<jobject()>& good);

// A PenniBrixNote with a new note context, and one whose context freeCommon
// released.
jobject noteWithContext(JNIEnv* env);
jobject freedNote(JNIEnv* env);

// What a native answers when it fails. Boolean natives answer false (kTrue:
// true), int natives one of the failure numbers, void natives nothing (a call
// that returns counts as the failure), objects by the kinds below; kCustom
// leaves the answer of any type to the table.
enum class Failure {
  kFalse,
  kTrue,
  kInts,
  kNone,
  kNull,
  // Null, or a java.util.List without elements.
  kNullOrEmptyList,
  // A JniRect or Rect whose arg2 and arg3 are 0.
  kZeroRect,
  // The table's own check of the answer (the member of the result's type).
  kCustom,
};

struct FailureCheck {
  Failure kind = Failure::kFalse;
  std::vector<int> ints = {};
  std::function<bool(const jvalue&)> custom = {};
};

// The type letter of the signature's result ('L' for arrays too).
char resultType(const char* signature);

// Calls the native (on `receiver`; static for null) with the values by the
// result type of its signature ('Z', 'I', 'V' or 'L'); whether its answer is
// its failure. Fails the test on a pending exception, on another result type
// (the native is then not called) and on a check that does not fit the result.
bool answersFailure(JNIEnv* env, jobject receiver, const char* name, const char* signature,
                    const std::vector<jvalue>& args, const FailureCheck& check);

// Runs `run(row, case)` for every case of `cases` that `applies(row, case)`;
// `run` answers whether the native failed, which must hold exactly for the
// bad cases that `mustFail(row, case)` (the others may answer anything, as
// long as `run`'s own checks hold). The number of calls made.
template <typename Row, typename Applies, typename Run, typename MustFail>
int runBadInputTable(const std::vector<Row>& rows, const std::vector<BadCase>& cases, Applies applies, Run run,
                     MustFail mustFail) {
  int runs = 0;
  for (const Row& n : rows) {
    for (const BadCase& c : cases) {
      if (!applies(n, c.kind)) continue;
      SCOPED_TRACE(std::string(n.name) + " with " + c.label);
      const bool failed = run(n, c);
      if (c.kind == Bad::kGood || mustFail(n, c.kind)) {
        EXPECT_EQ(c.kind != Bad::kGood, failed) << n.name << " with " << c.label;
      }
      ++runs;
    }
  }
  return runs;
}

template <typename Row, typename Applies, typename Run>
int runBadInputTable(const std::vector<Row>& rows, const std::vector<BadCase>& cases, Applies applies, Run run) {
  return runBadInputTable(rows, cases, applies, run, [](const Row&, Bad) { return true; });
}

// Runs `run(row)` once for each int argument of each row (those `isInt`
// takes) at INT_MIN and once at INT_MAX, with `sweep` set to that argument
// and value and reset afterwards. The number of calls made.
template <typename Row, typename IsInt, typename Run>
int sweepIntParameters(const std::vector<Row>& rows, IsInt isInt, IntSweep& sweep, Run run) {
  int calls = 0;
  for (const Row& n : rows) {
    for (size_t i = 0; i < n.args.size(); ++i) {
      if (!isInt(n.args[i])) continue;
      for (int value : {INT_MIN, INT_MAX}) {
        SCOPED_TRACE(std::string(n.name) + " with argument " + std::to_string(i) + " at " + std::to_string(value));
        sweep = {static_cast<int>(i), value};
        run(n);
        ++calls;
      }
    }
  }
  sweep = {};
  return calls;
}

}  // namespace jvmtest
