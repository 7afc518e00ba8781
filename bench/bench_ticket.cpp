// One ticket through the printer object beside the same drawing straight on a Qt painter.
// The baseline writes the PDF and stops there; the printer object also asks CUPS for the default
// printer and submits the job (two requests), which the third benchmark prices on its own.
#include <benchmark/benchmark.h>
#include <cups/cups.h>

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/picture.h"
#include "runtime/printer.h"
#include "screens/centring.h"

namespace {

constexpr std::string_view kNumber = "42";

void Centre(std::string_view text) {
  const float text_width = rt::Printer()->TextWidth(text);
  rt::Printer()->SetCurrentX(
      screens::CentredPosition(text_width, [] { return rt::Printer()->ScaleWidth(); }));
}

// The ticket handler's operations, in its order, without its one-second wait.
void TicketThroughPrinter(const rt::Picture& logo) {
  rt::Printer()->PaintPicture(logo, 500, 1, 3000, 3000);
  rt::Printer()->SetCurrentY(3000);
  rt::Printer()->SetFontSize(18);
  rt::Printer()->SetFontBold(true);
  rt::Printer()->Print("Bienvenido a Brivalto");
  rt::Printer()->SetFontBold(false);
  rt::Printer()->Print("Su número es:");
  rt::Printer()->SetFontSize(60);
  Centre(kNumber);
  rt::Printer()->Print(kNumber);
  rt::Printer()->SetFontSize(10);
  rt::Printer()->Print("");
  Centre("Facebook @BrivaltoVdz");
  rt::Printer()->Print("Facebook @BrivaltoVdz");
  Centre("Instagram @brivalto.vdz");
  rt::Printer()->Print("Instagram @brivalto.vdz");
  rt::Printer()->EndDoc();
}

void BM_Ticket_Kiosk(benchmark::State& state) {
  const rt::Picture logo = rt::Picture::FromResource(":/pictures/logo.jpg");
  for (auto _ : state) TicketThroughPrinter(logo);
}

// The plainest form: one PDF printer at 1200 dpi, a painter, the same items at the same places.
struct BarePainter {
  QTemporaryDir folder;
  QString path = folder.filePath(QStringLiteral("ticket.pdf"));
  QPrinter printer{QPrinter::HighResolution};
  QImage logo{QStringLiteral(":/pictures/logo.jpg")};
  double px = 0;  // device pixels per twip

  BarePainter() {
    if (!folder.isValid() || logo.isNull()) throw std::runtime_error("bench set-up failed");
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(10, 10, 10, 10), QPageLayout::Point));
    printer.setOutputFileName(path);
    px = printer.resolution() / 1440.0;
  }

  void Ticket() {
    QPainter painter(&printer);
    const double width = printer.pageRect(QPrinter::DevicePixel).width();
    painter.drawImage(QRectF(500 * px, 1 * px, 3000 * px, 3000 * px), logo);
    QFont font(QStringLiteral("DejaVu Sans"));
    double y = 3000 * px;
    const auto line = [&](const QString& text, double points, bool bold, bool centred) {
      font.setPointSizeF(points);
      font.setBold(bold);
      const QFontMetricsF metrics(font, &printer);
      if (!text.isEmpty()) {
        painter.setFont(font);
        const double x = centred ? (width - metrics.horizontalAdvance(text)) / 2 : 0;
        painter.drawText(QPointF(x, y + metrics.ascent()), text);
      }
      y += metrics.lineSpacing();
    };
    line(QStringLiteral("Bienvenido a Brivalto"), 18, true, false);
    line(QStringLiteral("Su número es:"), 18, false, false);
    line(QString::fromUtf8(kNumber.data(), kNumber.size()), 60, false, true);
    line(QString(), 10, false, false);
    line(QStringLiteral("Facebook @BrivaltoVdz"), 10, false, true);
    line(QStringLiteral("Instagram @brivalto.vdz"), 10, false, true);
    if (!painter.end()) throw std::runtime_error("the PDF was not written");
  }
};

void BM_Ticket_Baseline(benchmark::State& state) {
  BarePainter bare;
  for (auto _ : state) bare.Ticket();
}

// The baseline plus the plainest submission of its file to the default destination.
void BM_Ticket_BaselineAndSubmit(benchmark::State& state) {
  BarePainter bare;
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (dest == nullptr) throw std::runtime_error("no default printer");
  const std::string name(dest->name);
  cupsFreeDests(1, dest);
  const QByteArray file = bare.path.toLocal8Bit();
  for (auto _ : state) {
    bare.Ticket();
    if (cupsPrintFile(name.c_str(), file.constData(), "Turn ticket", 0, nullptr) == 0) {
      throw std::runtime_error(std::string("cupsPrintFile: ") + cupsLastErrorString());
    }
  }
}

// The two requests the printer object makes per ticket, each on its own.
void BM_Cups_DefaultCheck(benchmark::State& state) {
  for (auto _ : state) {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (dest == nullptr) throw std::runtime_error("no default printer");
    cupsFreeDests(1, dest);
  }
}

void BM_Cups_PrintJob(benchmark::State& state) {
  BarePainter bare;
  bare.Ticket();
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (dest == nullptr) throw std::runtime_error("no default printer");
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                   "/printers/%s", dest->name);
  cupsFreeDests(1, dest);
  const QByteArray file = bare.path.toLocal8Bit();
  for (auto _ : state) {
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 "application/pdf");
    ipp_t* response = cupsDoFileRequest(CUPS_HTTP_DEFAULT, request, "/", file.constData());
    const bool failed = response == nullptr || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE;
    ippDelete(response);
    if (failed) throw std::runtime_error(std::string("Print-Job: ") + cupsLastErrorString());
  }
}

// Each iteration leaves a job in the queue: a fixed count keeps the run short and the same.
BENCHMARK(BM_Ticket_Kiosk)->UseRealTime()->Iterations(40);
BENCHMARK(BM_Ticket_Baseline)->UseRealTime()->Iterations(40);
BENCHMARK(BM_Ticket_BaselineAndSubmit)->UseRealTime()->Iterations(40);
BENCHMARK(BM_Cups_DefaultCheck)->UseRealTime()->Iterations(40);
BENCHMARK(BM_Cups_PrintJob)->UseRealTime()->Iterations(40);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
