#include "report/svg_histogram.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "report/scale.hpp"

namespace quilmeran::report {

namespace {

constexpr double SVG_WIDTH = 560.0, SVG_HEIGHT = 320.0;
constexpr double LEFT = 78.0, RIGHT = 16.0, TOP = 28.0, BOTTOM = 46.0;
constexpr double PLOT_W = SVG_WIDTH - LEFT - RIGHT, PLOT_H = SVG_HEIGHT - TOP - BOTTOM;
// Points of the normal curve across the plot.
constexpr int CURVE_STEPS = 240;

std::string num(double v) { return fixed_text(v, 1); }

}  // namespace

std::string histogram_svg(const ResultSummary& summary, std::string_view id) {
  const Histogram& h = summary.histogram;
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + num(SVG_WIDTH) + " " +
                  num(SVG_HEIGHT) + "\" width=\"" + num(SVG_WIDTH) + "\" height=\"" + num(SVG_HEIGHT) +
                  "\" role=\"img\" aria-label=\"histogram of the differences\" "
                  "font-family=\"sans-serif\">\n";
  if (h.counts.empty()) {
    s += "<text x=\"" + num(SVG_WIDTH / 2) + "\" y=\"" + num(SVG_HEIGHT / 2) +
         "\" text-anchor=\"middle\" font-size=\"14\">no difference to show</text>\n</svg>\n";
    return s;
  }
  const double low = h.low, high = h.low + h.width * static_cast<double>(h.counts.size());
  const double n = static_cast<double>(summary.finite_differences);
  const double av = summary.stats.av, sig = summary.stats.sig;
  const bool curve = std::isfinite(av) && std::isfinite(sig) && sig > 0.0;
  const double peak_count = static_cast<double>(*std::max_element(h.counts.begin(), h.counts.end()));
  // The curve's peak counts too, but a very narrow curve must not flatten the bars.
  const double peak_curve = curve ? n * h.width / (sig * std::sqrt(2.0 * std::numbers::pi)) : 0.0;
  const double top = std::max(1.0, std::max(peak_count, std::min(peak_curve, 3.0 * peak_count)) * 1.05);
  auto x = [&](double v) { return LEFT + (v - low) / (high - low) * PLOT_W; };
  auto y = [&](double count) { return TOP + PLOT_H - count / top * PLOT_H; };

  s += "<defs><clipPath id=\"" + std::string(id) + "\"><rect x=\"" + num(LEFT) + "\" y=\"" + num(TOP) +
       "\" width=\"" + num(PLOT_W) + "\" height=\"" + num(PLOT_H) + "\"/></clipPath></defs>\n";
  std::string bars;
  for (std::size_t b = 0; b < h.counts.size(); ++b) {
    if (h.counts[b] == 0) continue;
    const double x0 = x(low + h.width * static_cast<double>(b));
    const double x1 = x(low + h.width * static_cast<double>(b + 1));
    const double y0 = y(static_cast<double>(h.counts[b]));
    bars += 'M';
    bars += num(x0) + " " + num(TOP + PLOT_H) + "V" + num(y0) + "H" + num(x1) + "V" +
            num(TOP + PLOT_H) + "z";
  }
  s += "<path d=\"" + bars + "\" fill=\"#c6c6c6\" stroke=\"#444\" stroke-width=\"0.6\"/>\n";
  if (low < 0.0 && high > 0.0)
    s += "<path d=\"M" + num(x(0.0)) + " " + num(TOP) + "V" + num(TOP + PLOT_H) +
         "\" stroke=\"#000\" stroke-dasharray=\"2 3\"/>\n";
  if (curve) {
    std::string line;
    for (int i = 0; i <= CURVE_STEPS; ++i) {
      const double v = low + (high - low) * i / CURVE_STEPS;
      const double z = (v - av) / sig;
      const double count = n * h.width * std::exp(-0.5 * z * z) / (sig * std::sqrt(2.0 * std::numbers::pi));
      line += i == 0 ? 'M' : 'L';
      line += num(x(v)) + " " + num(y(count));
    }
    s += "<path d=\"" + line + "\" fill=\"none\" stroke=\"#000\" stroke-width=\"2\" "
         "clip-path=\"url(#" + std::string(id) + ")\"/>\n";
  }
  // Axes.
  std::string ticks = "M";
  ticks += num(LEFT) + " " + num(TOP) + "V" + num(TOP + PLOT_H) + "H" + num(LEFT + PLOT_W);
  s += "<g font-size=\"12\" fill=\"#000\">\n";
  const Ticks tx = ticks_for(low, high, 6);
  for (double v : tx.values) {
    ticks += 'M';
    ticks += num(x(v)) + " " + num(TOP + PLOT_H) + "v5";
    s += "<text x=\"" + num(x(v)) + "\" y=\"" + num(TOP + PLOT_H + 18) + "\" text-anchor=\"middle\">" +
         fixed_text(v, tx.decimals) + "</text>\n";
  }
  Ticks ty = ticks_for(0.0, top, 5);
  for (double v : ty.values) {
    if (ty.step < 1.0 && std::fabs(v - std::round(v)) > 1e-9) continue;  // whole counts only
    ticks += 'M';
    ticks += num(LEFT) + " " + num(y(v)) + "h-5";
    s += "<text x=\"" + num(LEFT - 8) + "\" y=\"" + num(y(v) + 4) + "\" text-anchor=\"end\">" +
         fixed_text(v, 0) + "</text>\n";
  }
  s += "<text x=\"" + num(LEFT + PLOT_W / 2) + "\" y=\"" + num(SVG_HEIGHT - 6) +
       "\" text-anchor=\"middle\">difference (m)</text>\n";
  s += "<text transform=\"translate(14 " + num(TOP + PLOT_H / 2) +
       ") rotate(-90)\" text-anchor=\"middle\">points per bin</text>\n";
  // The key, top left.
  s += "<rect x=\"" + num(LEFT + 8) + "\" y=\"6\" width=\"16\" height=\"12\" fill=\"#c6c6c6\" "
       "stroke=\"#444\" stroke-width=\"0.6\"/>\n";
  s += "<text x=\"" + num(LEFT + 30) + "\" y=\"16\">points per bin of " + fixed_text(h.width, 3) +
       "</text>\n";
  if (curve) {
    s += "<path d=\"M" + num(LEFT + 230) + " 12h22\" stroke=\"#000\" stroke-width=\"2\"/>\n";
    s += "<text x=\"" + num(LEFT + 258) + "\" y=\"16\">normal curve, mean av, sigma sig</text>\n";
  }
  s += "</g>\n<path d=\"" + ticks + "\" stroke=\"#000\" fill=\"none\"/>\n</svg>\n";
  return s;
}

}  // namespace quilmeran::report
