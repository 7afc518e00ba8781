#include "runtime/printer.h"

#include <cups/cups.h>

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "runtime/error.h"
#include "runtime/picture_image.h"

// Choices of this printer layer, where the program sets nothing itself:
// - Font: "DejaVu Sans" (fonts-dejavu-core), 10 pt, not bold; the welcome-line style is bold.
// - Page: the default destination's default medium and its margins as CUPS reports them; a queue
//   that reports none (a raw queue) gets A4 portrait with margins of 10 pt, which is what Qt gives
//   such a printer. The printable area is the page inside those margins.
// - Line height: QFontMetricsF::lineSpacing() of the current font on the printer (ascent + descent
//   + leading).
// - Documents: each is rendered by Qt's PDF engine at 1200 dpi into a private temporary file and
//   sent to the default destination at EndDoc in one IPP Print-Job request. Qt's own CUPS engine
//   is not used because it drops a refused job without a word (QPainter::end still succeeds).
//   A refusal raises at EndDoc: a rejecting queue fails the request; a stopped queue, which would
//   take the job and hold it, is seen in the state that came with the default-printer check at
//   the document's start and asked again at EndDoc. A document left open when the program ends is
//   discarded.

namespace rt {

namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr double kPointsPerInch = 72.0;
const char kFontFace[] = "DejaVu Sans";
constexpr double kDefaultFontPoints = 10.0;
constexpr double kFallbackMarginPoints = 10.0;
const char kJobTitle[] = "Turn ticket";

[[noreturn]] void Fail(const std::string& what) {
  throw RuntimeError(err::kPrinterError, "Printer error: " + what);
}

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// --- libcups, one owner per handle ---------------------------------------------------------

struct DestDeleter {
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestDeleter>;

struct DestInfoDeleter {
  void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
using DestInfoPtr = std::unique_ptr<cups_dinfo_t, DestInfoDeleter>;

struct IppDeleter {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppDeleter>;

std::string LastCupsError() {
  const char* text = cupsLastErrorString();
  return text != nullptr && *text != '\0' ? text : ippErrorString(cupsLastError());
}

std::string ServerName() {
  const char* server = cupsServer();
  return server != nullptr ? server : "";
}

// The default destination's name; raises when CUPS has none.
struct Destination {
  std::string name;
  bool looks_refusing = false;  // stopped or not accepting jobs when last asked
};

// The default destination and its state, in the one answer CUPS gives for both; raises when
// CUPS has no default destination.
Destination RequireDefaultDestination() {
  DestPtr dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
  if (!dest) {
    Fail("no default printer is installed (CUPS at " + ServerName() + ": " + LastCupsError() + ")");
  }
  const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
  const char* accepting =
      cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  const bool stopped = state != nullptr && std::atoi(state) == IPP_PSTATE_STOPPED;
  const bool rejecting = accepting != nullptr && std::string_view(accepting) == "false";
  return {dest->name, stopped || rejecting};
}

struct Medium {
  QPageSize size;
  QMarginsF margins;  // points
};

// The destination's default medium; A4 with Qt's margins when CUPS reports none.
Medium DefaultMedium(const std::string& destination) {
  DestPtr dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, destination.c_str(), nullptr));
  if (dest) {
    DestInfoPtr info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
    cups_size_t size{};
    if (info &&
        cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest.get(), info.get(), CUPS_MEDIA_FLAGS_DEFAULT,
                                &size) != 0 &&
        size.width > 0 && size.length > 0) {
      // CUPS measures in hundredths of a millimetre.
      const auto points = [](int hundredths) { return hundredths / 2540.0 * kPointsPerInch; };
      return {
          QPageSize(QSizeF(points(size.width), points(size.length)), QPageSize::Point,
                    QString::fromUtf8(size.media), QPageSize::FuzzyMatch),
          QMarginsF(points(size.left), points(size.top), points(size.right), points(size.bottom))};
    }
  }
  return {QPageSize(QPageSize::A4), QMarginsF(kFallbackMarginPoints, kFallbackMarginPoints,
                                              kFallbackMarginPoints, kFallbackMarginPoints)};
}

std::string JoinedValues(ipp_attribute_t* attribute) {
  std::string joined;
  const int count = ippGetCount(attribute);
  for (int i = 0; i < count; ++i) {
    const char* value = ippGetString(attribute, i, nullptr);
    if (value == nullptr) continue;
    if (!joined.empty()) joined += ", ";
    joined += value;
  }
  return joined;
}

std::string PrinterUri(const std::string& destination) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                   "/printers/%s", destination.c_str());
  return uri;
}

// Why the destination would not print a job now, as a predicate of the printer; empty when it
// would. A stopped queue would accept the job yet hold it, so it counts as refusing.
std::string Refusal(const std::string& printer_uri) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               printer_uri.c_str());
  static const char* const kAttributes[] = {"printer-state", "printer-is-accepting-jobs",
                                            "printer-state-message", "printer-state-reasons"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
  IppPtr response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));  // takes the request
  if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    return {};  // no state to go by: the submission's own answer decides
  }
  ipp_attribute_t* state = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM);
  ipp_attribute_t* accepting =
      ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  const bool stopped = state != nullptr && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED;
  const bool rejecting = accepting != nullptr && ippGetBoolean(accepting, 0) == 0;
  if (!stopped && !rejecting) return {};

  std::string why = stopped && rejecting ? "is stopped and not accepting jobs"
                    : stopped            ? "is stopped"
                                         : "is not accepting jobs";
  ipp_attribute_t* message =
      ippFindAttribute(response.get(), "printer-state-message", IPP_TAG_TEXT);
  const char* message_text = message != nullptr ? ippGetString(message, 0, nullptr) : nullptr;
  const std::string reasons =
      JoinedValues(ippFindAttribute(response.get(), "printer-state-reasons", IPP_TAG_KEYWORD));
  if (message_text != nullptr && *message_text != '\0') why += std::string(": ") + message_text;
  if (!reasons.empty()) why += " (" + reasons + ")";
  return why;
}

// One Print-Job request with the file: a single round trip, where cupsPrintFile2 takes several.
// Returns CUPS's error text, empty on success.
std::string Submit(const std::string& printer_uri, const QString& file) {
  ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               printer_uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, kJobTitle);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               "application/pdf");
  const QByteArray path = file.toLocal8Bit();
  IppPtr response(cupsDoFileRequest(CUPS_HTTP_DEFAULT, request, "/", path.constData()));
  if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) return LastCupsError();
  return {};
}

}  // namespace

// --- the printer object --------------------------------------------------------------------

struct PrinterObject::State {
  QPrinter printer{QPrinterInfo(), QPrinter::HighResolution};  // the PDF engine, no Qt CUPS job
  QPainter painter;                                            // active while a document is open
  std::optional<QTemporaryDir> folder;
  QString document_path;

  std::string destination;  // the default destination the page was set up for
  std::string printer_uri;
  bool looks_refusing = false;  // as the destination's state was when last checked
  double pixels_per_twip = 0;
  float printable_width = 0;  // twips

  QFont font{QString::fromLatin1(kFontFace)};
  std::optional<QFontMetricsF> metrics;  // of font on the printer, rebuilt when font changes
  bool painter_font_stale = true;

  double current_x = 0;
  double current_y = 0;

  State() {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setFullPage(false);
    printer.setCreator(QStringLiteral("turn-kiosk"));
    printer.setDocName(QString::fromLatin1(kJobTitle));
    pixels_per_twip = printer.resolution() / kTwipsPerInch;
    font.setPointSizeF(kDefaultFontPoints);
    font.setBold(false);
  }

  ~State() {
    // A document left open is discarded: its file goes with the temporary folder.
    if (painter.isActive()) painter.end();
  }

  bool DocumentOpen() const { return painter.isActive(); }

  // Between documents the default printer may come, go or change: look each time, and set the
  // page up again only when it changed.
  void CheckPrinter() {
    if (DocumentOpen()) return;
    Destination found = RequireDefaultDestination();
    looks_refusing = found.looks_refusing;
    if (found.name == destination) return;
    std::string& name = found.name;
    const Medium medium = DefaultMedium(name);
    printer.setPageLayout(
        QPageLayout(medium.size, QPageLayout::Portrait, medium.margins, QPageLayout::Point));
    printable_width = static_cast<float>(ToTwips(printer.pageRect(QPrinter::DevicePixel).width()));
    printer_uri = PrinterUri(name);
    destination = std::move(name);
  }

  const QFontMetricsF& Metrics() {
    if (!metrics) metrics.emplace(font, &printer);
    return *metrics;
  }

  void FontChanged() {
    metrics.reset();
    painter_font_stale = true;
  }

  void OpenDocument() {
    CheckPrinter();
    if (DocumentOpen()) return;
    if (!folder) {
      folder.emplace();
      if (!folder->isValid()) {
        const std::string reason = folder->errorString().toStdString();
        folder.reset();
        Fail("cannot create a temporary folder for the document of printer \"" + destination +
             "\" (" + reason + ")");
      }
      document_path = folder->filePath(QStringLiteral("ticket.pdf"));
    }
    printer.setOutputFileName(document_path);
    if (!painter.begin(&printer)) {
      Fail("cannot open a document for printer \"" + destination + "\" at " +
           document_path.toStdString());
    }
    painter_font_stale = true;
  }

  double ToPixels(double twips) const { return twips * pixels_per_twip; }
  double ToTwips(double pixels) const { return pixels / pixels_per_twip; }
};

PrinterObject::PrinterObject() : state_(std::make_unique<State>()) {}
PrinterObject::~PrinterObject() = default;

void PrinterObject::PaintPicture(const Picture& picture, double x, double y, double width,
                                 double height) {
  State& s = *state_;
  s.OpenDocument();
  s.painter.drawImage(QRectF(s.ToPixels(x), s.ToPixels(y), s.ToPixels(width), s.ToPixels(height)),
                      picture.Pixels().image);
}

void PrinterObject::SetCurrentX(double twips) {
  state_->CheckPrinter();
  state_->current_x = twips;
}

void PrinterObject::SetCurrentY(double twips) {
  state_->CheckPrinter();
  state_->current_y = twips;
}

double PrinterObject::CurrentX() const {
  state_->CheckPrinter();
  return state_->current_x;
}

double PrinterObject::CurrentY() const {
  state_->CheckPrinter();
  return state_->current_y;
}

void PrinterObject::SetFontSize(double points) {
  State& s = *state_;
  s.CheckPrinter();
  if (!(points > 0)) Fail("invalid font size " + std::to_string(points));
  s.font.setPointSizeF(points);
  s.FontChanged();
}

void PrinterObject::SetFontBold(bool on) {
  State& s = *state_;
  s.CheckPrinter();
  s.font.setBold(on);
  s.FontChanged();
}

float PrinterObject::TextWidth(std::string_view text) {
  State& s = *state_;
  s.CheckPrinter();
  return static_cast<float>(s.ToTwips(s.Metrics().horizontalAdvance(ToQString(text))));
}

float PrinterObject::ScaleWidth() {
  State& s = *state_;
  s.CheckPrinter();
  return s.printable_width;
}

void PrinterObject::Print(std::string_view text) {
  State& s = *state_;
  s.OpenDocument();
  const QFontMetricsF& metrics = s.Metrics();
  if (!text.empty()) {
    if (s.painter_font_stale) {
      s.painter.setFont(s.font);
      s.painter_font_stale = false;
    }
    // The line's top is CurrentY; the baseline lies one ascent below it.
    s.painter.drawText(QPointF(s.ToPixels(s.current_x), s.ToPixels(s.current_y) + metrics.ascent()),
                       ToQString(text));
  }
  s.current_x = 0;
  s.current_y += s.ToTwips(metrics.lineSpacing());
}

void PrinterObject::EndDoc() {
  State& s = *state_;
  if (!s.DocumentOpen()) {
    s.CheckPrinter();  // nothing to hand over, but the printer must be there
    return;
  }
  const bool written = s.painter.end();
  const std::string& destination = s.destination;
  if (!written) {
    Fail("the document for printer \"" + destination + "\" could not be written to " +
         s.document_path.toStdString());
  }
  // The state came with the check at the document's start; ask again only when it looked bad,
  // so that a good ticket costs one request here. A rejecting queue also fails the request itself.
  if (s.looks_refusing) {
    if (const std::string why = Refusal(s.printer_uri); !why.empty()) {
      Fail("printer \"" + destination + "\" " + why + "; the ticket was not printed");
    }
  }
  if (const std::string error = Submit(s.printer_uri, s.document_path); !error.empty()) {
    const std::string why = Refusal(s.printer_uri);
    Fail("printer \"" + destination + "\" refused the ticket (" + error + ")" +
         (why.empty() ? "" : ": it " + why));
  }
}

namespace {
std::shared_ptr<PrinterObject>& TheObject() {
  static std::shared_ptr<PrinterObject> object;
  return object;
}
}  // namespace

std::shared_ptr<PrinterObject> Printer() {
  std::shared_ptr<PrinterObject>& object = TheObject();
  if (!object) {
    object = std::make_shared<PrinterObject>();
    // Qt's printer and fonts must go before the application does.
    qAddPostRoutine([] { TheObject().reset(); });
  }
  return object;
}

}  // namespace rt
