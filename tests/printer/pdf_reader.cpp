/*
 * Runs poppler's command-line tools through the shell and picks the needed values out of their
 * text or XML output with regular expressions and stream reads. Run supplies the output to the
 * readers, and Quoted protects the paths put into the commands. A failed command is recorded as a
 * non-fatal test failure, so a reader carries on with whatever output it got and may return empty
 * or zero results. Callers therefore check sizes before indexing.
 */
#include "tests/printer/pdf_reader.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

namespace test {

namespace {

// A popen stream has to be closed with pclose, not fclose. Run closes the pipe itself on its
// normal path; this covers leaving early through an exception.
struct PipeCloser {
  void operator()(FILE* pipe) const {
    if (pipe != nullptr) pclose(pipe);
  }
};

// &amp; is replaced last, so that "&amp;lt;" ends as the literal text "&lt;" and not as "<".
// Searching on from at + 1 keeps a character just produced from being decoded again.
std::string Unescape(std::string text) {
  static const std::array<std::pair<std::string, std::string>, 5> kEntities{
      {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}}};
  for (const auto& [entity, character] : kEntities) {
    for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, entity.size(), character);
    }
  }
  return text;
}

// A missing attribute fails the calling test but still yields 0, so parsing goes on.
double Attribute(const std::string& tag, const std::string& name) {
  const std::regex pattern(name + "=\"([-0-9.eE+]+)\"");
  std::smatch match;
  if (!std::regex_search(tag, match, pattern)) {
    ADD_FAILURE() << "no " << name << " in " << tag;
    return 0;
  }
  return std::stod(match[1].str());
}

Box BoxOf(const std::string& tag) {
  return {Attribute(tag, "xMin"), Attribute(tag, "yMin"), Attribute(tag, "xMax"),
          Attribute(tag, "yMax")};
}

}  // namespace

// A single quote cannot be escaped inside single quotes, so it closes the string, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Run(const std::string& command) {
  std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  std::string output;
  std::array<char, 4096> buffer{};
  size_t read = 0;
  while ((read = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
    output.append(buffer.data(), read);
  // release() hands the pipe over so that it is closed once, here, where the exit status can be
  // read; the deleter would drop it. A program the shell cannot find shows up as status 127.
  const int status = pclose(pipe.release());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << " failed: " << output;
  return output;
}

int Status(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  // -1 stands for a shell that did not exit normally, which keeps it apart from real exit codes of
  // 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<TextLine> ReadLines(const std::filesystem::path& pdf) {
  const std::string xhtml = Run("pdftotext -f 1 -l 1 -bbox-layout " + Quoted(pdf) + " -");
  std::vector<TextLine> lines;
  // [\s\S] also matches line breaks, which a dot does not, and the lazy *? stops at the first
  // closing tag instead of running on to the last line.
  const std::regex line_pattern("<line ([^>]*)>([\\s\\S]*?)</line>");
  const std::regex word_pattern("<word [^>]*>([^<]*)</word>");
  for (auto it = std::sregex_iterator(xhtml.begin(), xhtml.end(), line_pattern);
       it != std::sregex_iterator(); ++it) {
    TextLine line{.text = {}, .box = BoxOf((*it)[1].str())};
    const std::string words = (*it)[2].str();
    for (auto w = std::sregex_iterator(words.begin(), words.end(), word_pattern);
         w != std::sregex_iterator(); ++w) {
      if (!line.text.empty()) line.text += ' ';
      line.text += Unescape((*w)[1].str());
    }
    lines.push_back(std::move(line));
  }
  // The sort is stable, so lines with equal tops keep the order pdftotext gave them.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const TextLine& a, const TextLine& b) { return a.box.y_min < b.box.y_min; });
  return lines;
}

std::vector<Image> ReadImages(const std::filesystem::path& pdf) {
  // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
  std::istringstream list(Run("pdfimages -list " + Quoted(pdf)));
  std::vector<Image> images;
  std::string row;
  // The first two rows are the column titles and a dashed rule.
  std::getline(list, row);
  std::getline(list, row);
  while (std::getline(list, row)) {
    std::istringstream fields(row);
    std::string page, num, type, color, comp, bpc, enc, interp, object, id;
    Image image;
    fields >> page >> num >> type >> image.width >> image.height >> color >> comp >> bpc >> enc >>
        interp >> object >> id >> image.x_ppi >> image.y_ppi;
    // A row whose numbers do not parse leaves the stream failed and is skipped.
    if (fields) images.push_back(image);
  }
  return images;
}

Layout ReadLayout(const std::filesystem::path& pdf) {
  // Its XML and picture files go to a scratch folder of the tests, never beside the job.
  const std::filesystem::path scratch = std::filesystem::path(KIOSK_PRINTER_TEST_DIR) / "layout";
  // Clearing the folder keeps XML from an earlier call from being read if this conversion fails.
  std::filesystem::remove_all(scratch);
  std::filesystem::create_directories(scratch);
  const std::filesystem::path base = scratch / pdf.stem();
  // Zoom 1 keeps coordinates in points and -noroundcoord keeps their fractions, which the tests'
  // 0.1-point tolerances need.
  Run("pdftohtml -q -xml -noroundcoord -zoom 1 -nomerge -fontfullname -f 1 -l 1 " + Quoted(pdf) +
      " " + Quoted(base));
  std::ifstream in(base.string() + ".xml");
  std::stringstream content;
  content << in.rdbuf();
  const std::string xml = content.str();

  Layout layout;
  const auto number = [](const std::string& tag, const std::string& name) {
    std::smatch match;
    const std::regex pattern(name + "=\"([-0-9.eE+]+)\"");
    return std::regex_search(tag, match, pattern) ? std::stod(match[1].str()) : 0.0;
  };
  const std::regex image_pattern("<image ([^>]*)/?>");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), image_pattern);
       it != std::sregex_iterator(); ++it) {
    const std::string tag = (*it)[1].str();
    const double left = number(tag, "left"), top = number(tag, "top");
    // Position and size become two corners: left 35 and width 150 give x_max 185.
    layout.images.push_back({left, top, left + number(tag, "width"), top + number(tag, "height")});
  }
  struct Font {
    std::string family;
    double size;
  };
  std::map<std::string, Font> fonts;
  const std::regex font_pattern(
      "<font[a-z]* id=\"([^\"]+)\" size=\"([-0-9.]+)\" family=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), font_pattern);
       it != std::sregex_iterator(); ++it) {
    fonts[(*it)[1].str()] = {(*it)[3].str(), std::stod((*it)[2].str())};
  }
  const std::regex text_pattern("<text [^>]*font=\"([^\"]+)\"[^>]*>([\\s\\S]*?)</text>");
  const std::regex markup("<[^>]*>");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), text_pattern);
       it != std::sregex_iterator(); ++it) {
    const std::string inner = (*it)[2].str();
    // An id with no font entry gets an empty family and size 0 here.
    const Font& font = fonts[(*it)[1].str()];
    // Bold is looked for in the raw markup, since the stripped text no longer has its <b> tags.
    layout.runs.push_back({.text = Unescape(std::regex_replace(inner, markup, "")),
                           .font_family = font.family,
                           .font_size = font.size,
                           .bold = inner.find("<b>") != std::string::npos});
  }
  return layout;
}

std::vector<std::string> ReadFonts(const std::filesystem::path& pdf) {
  std::istringstream list(Run("pdffonts " + Quoted(pdf)));
  std::vector<std::string> names;
  std::string row;
  std::getline(list, row);
  std::getline(list, row);
  while (std::getline(list, row)) {
    std::istringstream fields(row);
    std::string name;
    // Only the first word of the row is kept, including a subset prefix such as "ABCDEF+", so
    // callers match part of the name.
    if (fields >> name) names.push_back(name);
  }
  return names;
}

Box ReadPage(const std::filesystem::path& pdf) {
  const std::string info = Run("pdfinfo " + Quoted(pdf));
  std::smatch match;
  const std::regex pattern("Page size:\\s+([0-9.]+) x ([0-9.]+) pts");
  if (!std::regex_search(info, match, pattern)) {
    ADD_FAILURE() << "no page size in " << info;
    return {};
  }
  return {0, 0, std::stod(match[1].str()), std::stod(match[2].str())};
}

}  // namespace test
