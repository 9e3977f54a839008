/*
 * Builds the histogram's SVG as one string. histogram_svg derives a single PlotScale from the bins
 * and the curve's peak, and the bars, the curve and the ticks are all placed through it, so they
 * agree with one another. The pieces are appended in painting order: bars, zero line, curve, then
 * axes and key on top. A histogram without bins gives a drawing that holds only a message.
 */
#include "report/svg_histogram.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "report/scale.hpp"

namespace quilmeran::report {

namespace {

constexpr double SVG_WIDTH = 560.0, SVG_HEIGHT = 320.0;
constexpr double LEFT = 78.0, RIGHT = 16.0, TOP = 28.0, BOTTOM = 46.0;
// What the margins leave: 560 - 78 - 16 = 466 across and 320 - 28 - 46 = 246 up.
constexpr double PLOT_W = SVG_WIDTH - LEFT - RIGHT, PLOT_H = SVG_HEIGHT - TOP - BOTTOM;
// Points of the normal curve across the plot.
constexpr int CURVE_STEPS = 240;

// The drawings' numbers, by their short name here.
constexpr auto& num = svg_number;

// The plot's scales: the histogram's range across, counts up to `top` up.
struct PlotScale {
  // `high` must differ from `low` and `top` must not be zero, as both serve as divisors.
  double low;
  double high;
  double top;
  double x(double v) const { return LEFT + (v - low) / (high - low) * PLOT_W; }
  // SVG's y grows downwards, so a count of 0 lies at 274, the plot's bottom, and `top` at 28.
  double y(double count) const { return TOP + PLOT_H - count / top * PLOT_H; }
};

// The normal curve of the statistics, as counts per bin of the histogram.
struct NormalCurve {
  // When false, sig may be zero or not finite, and neither count nor peak may be used.
  bool shown;
  double n, av, sig, width;
  // The density at v times n and the bin width gives the points expected in a bin there. With n =
  // 1000, width 0.01 and sig 0.05 the peak is about 79.8.
  double count(double v) const {
    const double z = (v - av) / sig;
    return n * width * std::exp(-0.5 * z * z) / (sig * std::sqrt(2.0 * std::numbers::pi));
  }
  double peak() const { return n * width / (sig * std::sqrt(2.0 * std::numbers::pi)); }
};

// The bars, one path.
std::string bars_path(const Histogram& h, const PlotScale& p) {
  std::string bars;
  for (std::size_t b = 0; b < h.counts.size(); ++b) {
    if (h.counts[b] == 0) continue;
    const double x0 = p.x(p.low + h.width * static_cast<double>(b));
    // The same expression as the next bar's x0, so neighbours share their edge exactly, without a
    // gap from rounding.
    const double x1 = p.x(p.low + h.width * static_cast<double>(b + 1));
    const double y0 = p.y(static_cast<double>(h.counts[b]));
    bars += 'M';
    bars += num(x0) + " " + num(TOP + PLOT_H) + "V" + num(y0) + "H" + num(x1) + "V" +
            num(TOP + PLOT_H) + "z";
  }
  return "<path d=\"" + bars + "\" fill=\"#c6c6c6\" stroke=\"#444\" stroke-width=\"0.6\"/>\n";
}

// The normal curve across the plot, clipped to it.
std::string curve_path(const NormalCurve& curve, const PlotScale& p, std::string_view id) {
  std::string line;
  // Both ends are included, so 241 points make the 240 steps, each about 1.9 units wide.
  for (int i = 0; i <= CURVE_STEPS; ++i) {
    const double v = p.low + (p.high - p.low) * i / CURVE_STEPS;
    line += i == 0 ? 'M' : 'L';
    line += num(p.x(v)) + " " + num(p.y(curve.count(v)));
  }
  // The clip matters when the scale was capped below the curve's peak. `id` has to be the one
  // histogram_svg gives its clipPath.
  return "<path d=\"" + line + "\" fill=\"none\" stroke=\"#000\" stroke-width=\"2\" "
         "clip-path=\"url(#" + std::string(id) + ")\"/>\n";
}

// The axes' labels, ticks and titles and the key; the lines of the axes
// and their ticks, one path, come last.
std::string axes_and_key(const Histogram& h, const PlotScale& p, bool curve) {
  // Begins with the axes themselves, down the left side and along the bottom; the ticks are added
  // as separate moves.
  std::string ticks = "M";
  ticks += num(LEFT) + " " + num(TOP) + "V" + num(TOP + PLOT_H) + "H" + num(LEFT + PLOT_W);
  std::string s = "<g font-size=\"12\" fill=\"#000\">\n";
  const Ticks tx = ticks_for(p.low, p.high, 6);
  for (double v : tx.values) {
    ticks += 'M';
    ticks += num(p.x(v)) + " " + num(TOP + PLOT_H) + "v5";
    s += "<text x=\"" + num(p.x(v)) + "\" y=\"" + num(TOP + PLOT_H + 18) + "\" text-anchor=\"middle\">" +
         fixed_text(v, tx.decimals) + "</text>\n";
  }
  Ticks ty = ticks_for(0.0, p.top, 5);
  for (double v : ty.values) {
    // With few points the step may be a fraction: at 0.5 the ticks 0, 1 and 2 stay while 0.5 and
    // 1.5 go. The tolerance allows for rounding in the tick values.
    if (ty.step < 1.0 && std::fabs(v - std::round(v)) > 1e-9) continue;  // whole counts only
    ticks += 'M';
    ticks += num(LEFT) + " " + num(p.y(v)) + "h-5";
    // A text's y is its baseline, so 4 units down roughly centres the label on its tick.
    s += "<text x=\"" + num(LEFT - 8) + "\" y=\"" + num(p.y(v) + 4) + "\" text-anchor=\"end\">" +
         fixed_text(v, 0) + "</text>\n";
  }
  s += "<text x=\"" + num(LEFT + PLOT_W / 2) + "\" y=\"" + num(SVG_HEIGHT - 6) +
       "\" text-anchor=\"middle\">difference (m)</text>\n";
  // Moved first and then turned, so the title reads upwards, centred on the plot's height.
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
  s += "</g>\n<path d=\"" + ticks + "\" stroke=\"#000\" fill=\"none\"/>\n";
  return s;
}

}  // namespace

std::string histogram_svg(const ResultSummary& summary, std::string_view id) {
  const Histogram& h = summary.histogram;
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + num(SVG_WIDTH) + " " +
                  num(SVG_HEIGHT) + "\" width=\"" + num(SVG_WIDTH) + "\" height=\"" + num(SVG_HEIGHT) +
                  "\" role=\"img\" aria-label=\"histogram of the differences\" "
                  "font-family=\"sans-serif\">\n";
  // Has to return before the maximum below is taken, as max_element on no bins gives an iterator
  // that must not be dereferenced.
  if (h.counts.empty()) {
    s += "<text x=\"" + num(SVG_WIDTH / 2) + "\" y=\"" + num(SVG_HEIGHT / 2) +
         "\" text-anchor=\"middle\" font-size=\"14\">no difference to show</text>\n</svg>\n";
    return s;
  }
  const double av = summary.stats.av, sig = summary.stats.sig;
  // A sig of zero, as when all differences are equal, would divide by zero in the curve, so none
  // is drawn.
  const NormalCurve curve{std::isfinite(av) && std::isfinite(sig) && sig > 0.0,
                          static_cast<double>(summary.finite_differences), av, sig, h.width};
  const double peak_count = static_cast<double>(*std::max_element(h.counts.begin(), h.counts.end()));
  // The curve's peak counts too, but a very narrow curve must not flatten the bars.
  const double peak_curve = curve.shown ? curve.peak() : 0.0;
  // With a highest bar of 40, a curve peak of 50 gives a top of 52.5, while one of 200 is capped
  // at 120 and gives 126, the curve being cut off there. The floor of 1 keeps y from dividing by
  // zero when all counts are zero.
  const PlotScale p{h.low, h.low + h.width * static_cast<double>(h.counts.size()),
                    std::max(1.0, std::max(peak_count, std::min(peak_curve, 3.0 * peak_count)) * 1.05)};

  s += "<defs><clipPath id=\"" + std::string(id) + "\"><rect x=\"" + num(LEFT) + "\" y=\"" + num(TOP) +
       "\" width=\"" + num(PLOT_W) + "\" height=\"" + num(PLOT_H) + "\"/></clipPath></defs>\n";
  s += bars_path(h, p);
  // Only for a zero strictly inside the range; at the low end the line would fall on the axis.
  if (p.low < 0.0 && p.high > 0.0)
    s += "<path d=\"M" + num(p.x(0.0)) + " " + num(TOP) + "V" + num(TOP + PLOT_H) +
         "\" stroke=\"#000\" stroke-dasharray=\"2 3\"/>\n";
  if (curve.shown) s += curve_path(curve, p, id);
  s += axes_and_key(h, p, curve.shown) + "</svg>\n";
  return s;
}

}  // namespace quilmeran::report
