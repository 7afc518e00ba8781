// The printer object against a real private CUPS scheduler whose queue "ticket" copies each job
// into a folder; the PDFs are read back with poppler-utils.

#include "runtime/printer.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/error.h"
#include "runtime/picture.h"
#include "screens/centring.h"
#include "tests/printer/pdf_reader.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A twip is 1/1440 inch and a point 1/72 inch, so 3000 twips are 150 points.
constexpr double kTwipsPerPoint = 20.0;

fs::path CupsDir() {
  const char* dir = std::getenv("KIOSK_CUPS_DIR");
  // An unset variable gives an empty path, which the fixture's SetUp turns into a failure.
  return dir != nullptr ? fs::path(dir) : fs::path();
}

std::set<fs::path> Jobs(const fs::path& out) {
  std::set<fs::path> jobs;
  // directory_iterator throws on a folder that does not exist, so a missing one counts as having
  // no jobs.
  if (!fs::exists(out)) return jobs;
  for (const auto& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("job-") && name.ends_with(".pdf")) jobs.insert(entry.path());
  }
  return jobs;
}

// Jobs the scheduler knows of, completed ones included.
int JobCount(const std::string& server) {
  // lpstat prints one line per job, so newlines are counted. The assignment before the command
  // points only this lpstat at the given scheduler.
  const std::string list = test::Run("CUPS_SERVER=" + test::Quoted(server) + " lpstat -W all -o");
  return static_cast<int>(std::count(list.begin(), list.end(), '\n'));
}

// Waits until the queue has nothing pending and `count` job files beyond `before` are there.
std::vector<fs::path> WaitForJobs(const fs::path& out, const std::string& server,
                                  const std::set<fs::path>& before, size_t count) {
  std::vector<fs::path> fresh;
  // Polls every 50 ms for up to 20 seconds. On timeout it returns what it has found without
  // failing, and it can also return more than `count` files, so callers assert the exact number.
  for (auto deadline = std::chrono::steady_clock::now() + 20s;
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(50ms)) {
    fresh.clear();
    for (const fs::path& job : Jobs(out)) {
      if (!before.contains(job)) fresh.push_back(job);
    }
    // The file count alone could be reached while the queue is still working on a job, and an idle
    // queue alone says nothing about how many files arrived, so both are required.
    const bool idle =
        test::Run("CUPS_SERVER=" + test::Quoted(server) + " lpstat -o ticket").empty();
    if (idle && fresh.size() >= count) break;
  }
  return fresh;
}

std::string MainServer() {
  const char* server = std::getenv("CUPS_SERVER");
  return server != nullptr ? server : "";
}

rt::Picture Logo() { return rt::Picture::FromResource(":/pictures/logo.jpg"); }

// The handler's centring: width first, printable width second.
std::int32_t Centre(rt::PrinterObject& printer, std::string_view text) {
  const float text_width = printer.TextWidth(text);
  const std::int32_t x = screens::CentredPosition(text_width, [&] { return printer.ScaleWidth(); });
  // The position is in twips from the left edge of the printable area and can be negative for a
  // text wider than that area. It has to be set before the text is printed.
  printer.SetCurrentX(x);
  return x;
}

// What the ticket drawing reports of itself, in twips.
struct Trace {
  float scale_width = 0;
  // Entry i here and entry i of centred_widths describe the same text, in printing order.
  std::vector<std::int32_t> centred_x;  // number, two handles
  std::vector<float> centred_widths;    // their measured widths
};

// The same printer operations, in the same order, as Form4's focus handler.
Trace DrawTicket(const std::function<std::shared_ptr<rt::PrinterObject>()>& printer,
                 const rt::Picture& logo, std::string_view number) {
  Trace trace;
  // The printer is fetched anew for each operation, so the steps form one ticket only if the
  // function keeps returning the same object. The width is measured separately for the trace, at
  // the font size in force at that moment.
  const auto centre = [&](std::string_view text) {
    trace.centred_widths.push_back(printer()->TextWidth(text));
    trace.centred_x.push_back(Centre(*printer(), text));
  };
  // The logo covers Y 1 to 3001, and the text below starts from Y 3000.
  printer()->PaintPicture(logo, 500, 1, 3000, 3000);
  printer()->SetCurrentY(3000);
  printer()->SetFontSize(18);
  printer()->SetFontBold(true);
  printer()->Print("Bienvenido a Brivalto");
  printer()->SetFontBold(false);
  printer()->Print("Su número es:");
  // The size has to change before centring, because the measured width depends on it.
  printer()->SetFontSize(60);
  centre(number);
  printer()->Print(number);
  printer()->SetFontSize(10);
  // An empty text still moves down one line at the current 10 points; the position checks count on
  // that gap.
  printer()->Print("");
  centre("Facebook @BrivaltoVdz");
  printer()->Print("Facebook @BrivaltoVdz");
  centre("Instagram @brivalto.vdz");
  printer()->Print("Instagram @brivalto.vdz");
  // Read before EndDoc, while the ticket's document is still open.
  trace.scale_width = printer()->ScaleWidth();
  printer()->EndDoc();
  return trace;
}

// Passes only if the operation throws a RuntimeError with the printer error number, the common
// prefix and the given fragment. Other exception types are not caught here and reach the test
// framework.
void ExpectPrinterError(const std::function<void()>& operation, const std::string& fragment,
                        const std::string& what) {
  try {
    operation();
    ADD_FAILURE() << what << ": no error";
  } catch (const rt::RuntimeError& error) {
    EXPECT_EQ(error.Number(), rt::err::kPrinterError) << what;
    EXPECT_TRUE(error.Description().starts_with("Printer error: ")) << error.Description();
    EXPECT_NE(error.Description().find(fragment), std::string::npos)
        << what << ": " << error.Description();
  }
}

// Runs its action when the scope ends, also when an exception leaves it. Copying is disabled
// because each copy would run the action again.
class Defer {
 public:
  explicit Defer(std::function<void()> action) : action_(std::move(action)) {}
  ~Defer() { action_(); }
  Defer(const Defer&) = delete;
  Defer& operator=(const Defer&) = delete;

 private:
  std::function<void()> action_;
};

// Each test works against a snapshot of the job files taken in SetUp, so files left by earlier
// tests are not mistaken for its own. If an environment variable is missing, the fatal assertion
// in SetUp keeps the test body from running.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(CupsDir().empty()) << "KIOSK_CUPS_DIR is not set";
    ASSERT_FALSE(MainServer().empty()) << "CUPS_SERVER is not set";
    out_ = CupsDir() / "out";
    before_ = Jobs(out_);
  }

  // The snapshot is not refreshed, so this returns the files of the whole test so far, not just
  // those since the last call.
  std::vector<fs::path> NewJobs(size_t count) {
    return WaitForJobs(out_, MainServer(), before_, count);
  }

  fs::path out_;
  std::set<fs::path> before_;
};

// Returns the first exact match, or null if there is none. The pointer refers into `lines`, which
// must outlive it.
const test::TextLine* FindLine(const std::vector<test::TextLine>& lines, const std::string& text) {
  for (const auto& line : lines) {
    if (line.text == text) return &line;
  }
  return nullptr;
}

TEST_F(PrinterTest, TicketIsOneJobWithTheLinesWhereTheHandlerPutsThem) {
  const rt::Picture logo = Logo();
  const int jobs_before = JobCount(MainServer());
  EXPECT_EQ(rt::Printer().get(), rt::Printer().get());
  const Trace trace = DrawTicket([] { return rt::Printer(); }, logo, "42");
  // Checked without waiting: the scheduler must already know the job when EndDoc returns, even if
  // its file comes later.
  EXPECT_EQ(JobCount(MainServer()), jobs_before + 1);
  const std::vector<fs::path> jobs = NewJobs(1);
  ASSERT_EQ(jobs.size(), 1U);
  const fs::path& pdf = jobs.front();

  // The lines, in order, with the ú and without the empty line.
  const std::vector<test::TextLine> lines = test::ReadLines(pdf);
  std::vector<std::string> texts;
  for (const auto& line : lines) texts.push_back(line.text);
  // Fatal on a mismatch, because the boxes below are taken by fixed index.
  ASSERT_EQ(texts, (std::vector<std::string>{"Bienvenido a Brivalto", "Su número es:", "42",
                                             "Facebook @BrivaltoVdz", "Instagram @brivalto.vdz"}));
  const test::Box& welcome = lines[0].box;
  const test::Box& announce = lines[1].box;
  const test::Box& number = lines[2].box;
  const test::Box& facebook = lines[3].box;
  const test::Box& instagram = lines[4].box;

  // The logo: one image of 834 x 834 pixels drawn into 3000 x 3000 twips at X 500, Y 1.
  const std::vector<test::Image> images = test::ReadImages(pdf);
  ASSERT_EQ(images.size(), 1U);
  EXPECT_EQ(images[0].width, 834);
  EXPECT_EQ(images[0].height, 834);
  // 3000 twips are 3000 / 1440 inches, so 834 pixels across them come to about 400.3 pixels per
  // inch.
  EXPECT_NEAR(images[0].x_ppi, 834 * 1440.0 / 3000, 1.0);
  const test::Layout layout = test::ReadLayout(pdf);
  ASSERT_EQ(layout.images.size(), 1U);
  const test::Box& picture = layout.images[0];
  // No horizontal position was set before the welcome line, so its left side serves as the
  // reference for all x checks.
  const double left = welcome.x_min;  // the printable area's left edge
  // The logo was drawn at Y 1, so the printable top lies one twip, 0.05 points, above it.
  const double top = picture.y_min - 1 / kTwipsPerPoint;
  // With the left edge at 10 points, X 500 is 25 points further in, at 35.
  EXPECT_NEAR(picture.x_min, left + 500 / kTwipsPerPoint, 0.1);
  EXPECT_NEAR(picture.x_max - picture.x_min, 3000 / kTwipsPerPoint, 0.1);
  EXPECT_NEAR(picture.y_max - picture.y_min, 3000 / kTwipsPerPoint, 0.1);
  EXPECT_LT(picture.y_max, welcome.y_max) << "the logo comes first";

  // The page of a queue that reports no medium: A4 inside margins of 10 pt.
  const test::Box page = test::ReadPage(pdf);
  EXPECT_NEAR(page.x_max, 595, 0.5);
  EXPECT_NEAR(page.y_max, 842, 0.5);
  EXPECT_NEAR(left, 10, 0.1);
  EXPECT_NEAR(top, 10, 0.1);
  // The printable width leaves out both side margins: 595 - 2 * 10 is 575 points, or 11500 twips.
  EXPECT_NEAR(trace.scale_width / kTwipsPerPoint, page.x_max - 2 * left, 0.1);

  // The first two lines at the left edge; the others centred by their own widths.
  EXPECT_NEAR(announce.x_min, left, 0.1);
  const std::vector<const test::Box*> centred = {&number, &facebook, &instagram};
  // Only the third to fifth lines are centred, so box i belongs to trace entry i and to texts[i +
  // 2].
  for (size_t i = 0; i < centred.size(); ++i) {
    const test::Box& box = *centred[i];
    EXPECT_NEAR(box.x_min, left + trace.centred_x[i] / kTwipsPerPoint, 0.1) << texts[i + 2];
    EXPECT_NEAR(box.x_max - box.x_min, trace.centred_widths[i] / kTwipsPerPoint, 0.5)
        << texts[i + 2];
    const double left_gap = box.x_min - left;
    const double right_gap = left + trace.scale_width / kTwipsPerPoint - box.x_max;
    // The position is a whole number of twips, so the gaps may differ slightly: a difference of
    // 801 puts 400 on the left and 401 on the right.
    EXPECT_NEAR(left_gap, right_gap, 0.5) << texts[i + 2];
    EXPECT_GT(left_gap, 0) << texts[i + 2];
  }

  // Sizes 18 : 60 : 10.
  EXPECT_NEAR(welcome.Height() / number.Height(), 18.0 / 60, 0.002);
  EXPECT_NEAR(announce.Height() / number.Height(), 18.0 / 60, 0.002);
  EXPECT_NEAR(facebook.Height() / number.Height(), 10.0 / 60, 0.002);

  // Each line's top moves down by one line of its own size; a box's top lies a fixed fraction of
  // its size off the line's top. The welcome line begins at 3000 twips.
  const double line_per_point = (announce.y_min - welcome.y_min) / 18;
  // What is left between the box's top and the 3000-twip mark is the font's own offset, again per
  // point of size.
  const double offset_per_point = (welcome.y_min - (top + 3000 / kTwipsPerPoint)) / 18;
  const auto predicted = [&](double lines_in_points, double size) {
    return top + 3000 / kTwipsPerPoint + lines_in_points * line_per_point + size * offset_per_point;
  };
  EXPECT_GT(line_per_point, 1.0);
  EXPECT_LT(line_per_point, 1.5);
  // Two 18-point lines stand above the number, hence 36. With an advance of 1.2 per point its line
  // would begin 43.2 points below the 3000-twip mark, and the box offset for size 60 is then
  // added.
  EXPECT_NEAR(number.y_min, predicted(18 + 18, 60), 0.3);
  // The empty 10-pt line: the handles begin one 60-pt and one 10-pt line below the number.
  EXPECT_NEAR(facebook.y_min, predicted(18 + 18 + 60 + 10, 10), 0.3);
  EXPECT_NEAR(instagram.y_min, predicted(18 + 18 + 60 + 10 + 10, 10), 0.3);

  // The welcome-line style is bold, on that line alone.
  bool bold_embedded = false, regular_embedded = false;
  for (const std::string& font : test::ReadFonts(pdf)) {
    if (font.find("DejaVuSans-Bold") != std::string::npos) bold_embedded = true;
    // The bold name contains "DejaVuSans" too, so the regular font is recognised by how its name
    // ends.
    if (font.ends_with("DejaVuSans")) regular_embedded = true;
  }
  EXPECT_TRUE(bold_embedded);
  EXPECT_TRUE(regular_embedded);
  // Without a minimum, an empty list of runs would let the loop below pass without checking
  // anything.
  ASSERT_GE(layout.runs.size(), 5U);
  for (const test::Layout::Run& run : layout.runs) {
    // Comparing the two booleans checks both directions: the welcome line must be bold and the
    // other runs must not be.
    EXPECT_EQ(run.bold, run.text == "Bienvenido a Brivalto")
        << run.text << " in " << run.font_family;
  }
}

TEST_F(PrinterTest, EachTicketIsItsOwnJobOnTheSameObject) {
  const rt::Picture logo = Logo();
  // Holding this pointer keeps the object alive, so the comparison below cannot match a new object
  // placed at the same address.
  const std::shared_ptr<rt::PrinterObject> first = rt::Printer();
  DrawTicket([] { return rt::Printer(); }, logo, "7");
  DrawTicket([] { return rt::Printer(); }, logo, "8");
  EXPECT_EQ(rt::Printer(), first);
  const std::vector<fs::path> jobs = NewJobs(2);
  ASSERT_EQ(jobs.size(), 2U);
  // Job files come sorted by path, so matching by index relies on their names sorting in printing
  // order.
  const std::vector<std::string> numbers = {"7", "8"};
  for (size_t i = 0; i < jobs.size(); ++i) {
    // The newline after the 1 rules out page counts such as 10 or 12.
    EXPECT_NE(test::Run("pdfinfo " + test::Quoted(jobs[i])).find("Pages:           1\n"),
              std::string::npos);
    const auto lines = test::ReadLines(jobs[i]);
    ASSERT_EQ(lines.size(), 5U) << jobs[i];
    EXPECT_EQ(lines[2].text, numbers[i]) << jobs[i];
  }
}

TEST_F(PrinterTest, CentredTextsBeginWhereTheirOwnWidthsPutThem) {
  rt::PrinterObject printer;
  printer.SetFontSize(60);
  // Sized so that it is 200 twips wider than the printable area.
  const std::string wide = "Bienvenido";
  // Width grows in proportion to size. With a printable width of 11500 and a text width of 7800 at
  // 60 points, the size is 60 * 11700 / 7800 = 90, and centring then gives about -100.
  const double wide_size = 60 * (printer.ScaleWidth() + 200) / printer.TextWidth(wide);

  struct Case {
    std::string text;
    double size;
    std::int32_t x = 0;
  };
  std::vector<Case> cases = {
      {"7", 60}, {"42", 60}, {"Text1", 60}, {wide, wide_size}, {"Bienvenido a Brivalto", 60}};
  printer.SetCurrentY(100);
  printer.Print("Edge");  // a left-aligned reference
  for (Case& c : cases) {
    // Size first, then position, then text: Centre measures with the font size set here. The
    // position is stored in the case for comparison with the PDF.
    printer.SetFontSize(c.size);
    c.x = Centre(printer, c.text);
    printer.Print(c.text);
  }
  printer.EndDoc();

  EXPECT_NE(cases[0].x, cases[1].x) << "7 and 42 are centred by their own widths";
  EXPECT_LT(cases[3].x, 0);
  // About -100 is expected; the wider limit leaves room for the chosen size not giving exactly 200
  // twips of excess.
  EXPECT_GT(cases[3].x, -400);

  const std::vector<fs::path> jobs = NewJobs(1);
  ASSERT_EQ(jobs.size(), 1U);
  const auto lines = test::ReadLines(jobs.front());
  const test::TextLine* edge = FindLine(lines, "Edge");
  ASSERT_NE(edge, nullptr);
  const double left = edge->box.x_min;
  for (const Case& c : cases) {
    const test::TextLine* line = FindLine(lines, c.text);
    ASSERT_NE(line, nullptr) << c.text;
    EXPECT_NEAR(line->box.x_min, left + c.x / kTwipsPerPoint, 0.1) << c.text;
  }
  const test::TextLine* seven = FindLine(lines, "7");
  const test::TextLine* forty_two = FindLine(lines, "42");
  ASSERT_TRUE(seven != nullptr && forty_two != nullptr);
  EXPECT_GT(std::abs(seven->box.x_min - forty_two->box.x_min), 5.0);
  // Half of the 200 extra twips is 100, or 5 points, so a start at least 4 points left of the edge
  // is required.
  EXPECT_LT(FindLine(lines, wide)->box.x_min, left - 4.0)
      << "a text wider than the printable area begins left of it";
  const test::TextLine* wider_than_page = FindLine(lines, cases[4].text);
  EXPECT_GT(wider_than_page->box.x_max - wider_than_page->box.x_min,
            test::ReadPage(jobs.front()).x_max);
  EXPECT_LT(wider_than_page->box.x_min, 0) << "it begins left of the page itself";
}

// A queue that refuses the job: EndDoc raises naming the printer and CUPS's reason, and nothing is
// queued. The queue is restored afterwards, and the same object's next document prints.
TEST_F(PrinterTest, RefusedJobRaisesAtEndDoc) {
  struct Case {
    std::string refuse, restore, phrase, reason;
    bool before_document;  // refused before the first output, or while the document is open
  };
  // The reason passed with -r has to come back in the error text. Rejecting jobs is tried both
  // before and during the document, stopping the queue only before it.
  const std::vector<Case> cases = {
      {"cupsreject -r 'Out of paper' ticket", "cupsaccept ticket", "is not accepting jobs",
       "Out of paper", false},
      {"cupsreject -r 'Out of paper' ticket", "cupsaccept ticket", "is not accepting jobs",
       "Out of paper", true},
      {"cupsdisable -r 'Cover open' ticket", "cupsenable ticket", "is stopped", "Cover open", true},
  };
  const rt::Picture logo = Logo();
  rt::PrinterObject printer;
  for (const Case& c : cases) {
    const int jobs_before = JobCount(MainServer());
    const std::set<fs::path> files_before = Jobs(out_);
    {
      // Filled only once the queue has been refused, and destroyed at the end of this block, so
      // the queue works again before the checks and the second document below, even if EndDoc
      // raises something unexpected. emplace builds the Defer in place, as it cannot be copied.
      std::optional<Defer> restore;
      const auto refuse = [&] {
        test::Run(c.refuse);
        restore.emplace([&] { test::Run(c.restore); });
      };
      if (c.before_document) refuse();
      printer.PaintPicture(logo, 500, 1, 3000, 3000);
      printer.Print("Bienvenido a Brivalto");
      if (!c.before_document) refuse();
      try {
        printer.EndDoc();
        ADD_FAILURE() << c.refuse << ": EndDoc did not raise";
      } catch (const rt::RuntimeError& error) {
        EXPECT_EQ(error.Number(), rt::err::kPrinterError);
        // The message has to hold all four parts: prefix, quoted queue name, state of the queue
        // and the reason given.
        for (const std::string& part :
             {std::string("Printer error: "), std::string("\"ticket\""), c.phrase, c.reason}) {
          EXPECT_NE(error.Description().find(part), std::string::npos)
              << part << " not in: " << error.Description();
        }
      }
    }
    // The count includes completed jobs, so this also rules out a job that was queued and finished
    // straight away.
    EXPECT_EQ(JobCount(MainServer()), jobs_before) << c.refuse;
    EXPECT_EQ(Jobs(out_), files_before) << c.refuse;

    // Restored, the same object opens a new document and prints it.
    printer.Print("Su número es:");
    printer.EndDoc();
    // Compared with this round's own snapshot, because earlier rounds have already added files
    // beyond the fixture's.
    const auto jobs = WaitForJobs(out_, MainServer(), files_before, 1);
    ASSERT_EQ(jobs.size(), 1U) << c.restore;
    const auto lines = test::ReadLines(jobs.front());
    // A single line shows that nothing from the refused document was carried over into this one.
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].text, "Su número es:");
  }
}

// A second private scheduler whose only queue is deleted: no default destination.
class NoDefaultPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(KIOSK_PRINTER_TEST_DIR) / "cups-no-default";
    server_ = (dir_ / "run" / "cups.sock").string();
    test::Run(Script() + " start " + test::Quoted(dir_));
    // Deleting the queue after the start leaves a scheduler that is running and answers but has no
    // destination.
    test::Run("CUPS_SERVER=" + test::Quoted(server_) + " lpadmin -x ticket");
    before_ = Jobs(dir_ / "out");
    // Copied into a string, because cupsServer returns a pointer to storage of the library that
    // the next cupsSetServer call overwrites.
    previous_server_ = cupsServer();
    cupsSetServer(server_.c_str());
  }
  void TearDown() override {
    // The library is pointed back at the main scheduler first, so later tests do not address the
    // one being stopped.
    cupsSetServer(previous_server_.c_str());
    test::Run(Script() + " stop " + test::Quoted(dir_));
  }
  // Returned already quoted for the shell; callers append the action and the folder.
  static std::string Script() {
    return test::Quoted(fs::path(KIOSK_SOURCE_DIR) / "scripts" / "services" / "cups");
  }

  fs::path dir_;
  std::string server_;
  std::string previous_server_;
  std::set<fs::path> before_;
};

TEST_F(NoDefaultPrinterTest, FirstOperationRaisesAndNothingIsPrinted) {
  const rt::Picture logo = Logo();
  const std::vector<std::pair<std::string, std::function<void(rt::PrinterObject&)>>> operations = {
      {"draw picture", [&](rt::PrinterObject& p) { p.PaintPicture(logo, 500, 1, 3000, 3000); }},
      {"set vertical position", [](rt::PrinterObject& p) { p.SetCurrentY(3000); }},
      {"set horizontal position", [](rt::PrinterObject& p) { p.SetCurrentX(10); }},
      {"read vertical position", [](rt::PrinterObject& p) { p.CurrentY(); }},
      {"set font size", [](rt::PrinterObject& p) { p.SetFontSize(18); }},
      {"set welcome-line style", [](rt::PrinterObject& p) { p.SetFontBold(true); }},
      {"measure text width", [](rt::PrinterObject& p) { p.TextWidth("42"); }},
      {"read printable width", [](rt::PrinterObject& p) { p.ScaleWidth(); }},
      {"print line", [](rt::PrinterObject& p) { p.Print("Bienvenido a Brivalto"); }},
      {"end document", [](rt::PrinterObject& p) { p.EndDoc(); }},
  };
  // One object goes through all the operations, so each must raise again after the earlier
  // failures and not only on the first use.
  rt::PrinterObject printer;
  for (const auto& [what, operation] : operations) {
    // Each operation runs twice, once for each fragment the message must hold: the missing default
    // and the scheduler's address.
    ExpectPrinterError([&] { operation(printer); }, "no default printer", what);
    ExpectPrinterError([&] { operation(printer); }, server_, what + " names the scheduler");
  }
  const int jobs_before = JobCount(server_);
  EXPECT_EQ(Jobs(dir_ / "out"), before_);

  // A default printer added later is found by the same object.
  test::Run(Script() + " start " + test::Quoted(dir_));
  printer.PaintPicture(logo, 500, 1, 3000, 3000);
  printer.Print("Bienvenido a Brivalto");
  printer.EndDoc();
  EXPECT_EQ(JobCount(server_), jobs_before + 1);
  const auto jobs = WaitForJobs(dir_ / "out", server_, before_, 1);
  ASSERT_EQ(jobs.size(), 1U);
  EXPECT_EQ(test::ReadImages(jobs.front()).size(), 1U);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt reads the platform choice while QApplication is constructed, so it is set first; offscreen
  // needs no display. A value already in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Created before any test runs and kept until they finish, as Qt's font and painting classes
  // need an application object.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
