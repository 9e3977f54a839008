// The report's pages checked as their readers see them: each SVG part
// through xmllint, and the whole page in Debian's chromium, headless.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "png_image.hpp"
#include "run_program.hpp"
#include "shell_command.hpp"

namespace quilmeran::testing {

// The SVG parts of the page, each one XML document.
inline std::vector<std::string> svg_parts(const std::string& page) {
  std::vector<std::string> parts;
  for (std::size_t at = page.find("<svg"); at != std::string::npos; at = page.find("<svg", at + 1))
    parts.push_back(page.substr(at, page.find("</svg>", at) + 6 - at));
  return parts;
}

// Each SVG part of a page passes xmllint.
inline void expect_well_formed_svg(const TempFolder& dir, const std::string& page, std::size_t drawings = 2) {
  const std::vector<std::string> parts = svg_parts(page);
  ASSERT_EQ(parts.size(), drawings);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string name = "part" + std::to_string(i) + ".svg";
    dir.write(name, parts[i]);
    const CommandResult r = run_command("xmllint --noout " + name, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.err;
  }
}

// Debian's chromium, headless, with a profile of its own and nothing that
// would reach the network.
inline CommandResult chromium(const TempFolder& dir, const std::string& action, const std::string& page) {
  TempFolder profile;
  std::string line = "chromium --headless --disable-gpu --disable-quic --no-first-run "
                     "--disable-background-networking --disable-component-update --disable-sync "
                     "--user-data-dir=" + shell_quoted(profile.path().string());
  if (::geteuid() == 0) line += " --no-sandbox";  // chromium refuses root otherwise
  line += " " + action + " " + shell_quoted("file://" + page);
  return run_command("timeout 120 " + line, dir.path());
}

// The browser's screenshot of a page: decoded, of the window's size, and
// not blank: many colours, and a fair share of pixels that are not white.
inline void expect_screenshot_shows(const TempFolder& dir, const std::string& page) {
  const std::filesystem::path shot = dir.path() / "shot.png";
  std::filesystem::remove(shot);
  const CommandResult r =
      chromium(dir, "--screenshot=" + shell_quoted(shot.string()) + " --window-size=1280,2000", page);
  ASSERT_TRUE(std::filesystem::exists(shot)) << r.err;
  const std::optional<PngImage> image = decode_png(slurp(shot));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, 1280u);
  EXPECT_EQ(image->height, 2000u);
  std::set<std::uint32_t> colours;
  std::size_t inked = 0;
  const std::size_t n = std::size_t(image->width) * image->height;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = &image->pixels[i * image->channels];
    colours.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
    if (p[0] < 200 || p[1] < 200 || p[2] < 200) ++inked;
  }
  EXPECT_GT(colours.size(), 20u);
  EXPECT_GT(inked, n / 50);
}

}  // namespace quilmeran::testing
