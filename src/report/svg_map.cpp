#include "report/svg_map.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "report/graticule.hpp"
#include "report/line_file.hpp"
#include "report/markup.hpp"
#include "report/scale.hpp"

namespace quilmeran::report {

namespace {

// The plot area at most; the map keeps the proportions of the ground.
constexpr double PLOT_WIDTH = 620.0;
constexpr double PLOT_HEIGHT = 500.0;
constexpr double LEFT = 78.0, TOP = 12.0, BOTTOM = 30.0, GAP = 26.0, LEGEND_WIDTH = 220.0;

using Extent = MapExtent;

// Pixel coordinates of a position.
struct Frame {
  Extent e;
  double scale_x = 1.0, scale_y = 1.0;  // pixels per degree
  double width = 0.0, height = 0.0;
  double x(double lon) const { return LEFT + (lon - e.lon_low) * scale_x; }
  double y(double lat) const { return TOP + (e.lat_high - lat) * scale_y; }
};

// The drawings' numbers, by their short name here.
constexpr auto& num = svg_number;

// The points as the map draws them: with a grid, a point whose longitude
// lies outside the grid's is moved by the whole turns (360 degrees) that
// bring it inside, where the program looks it up with --wrap-longitudes;
// one that no turn brings inside stays. `moved` holds the points when any
// moves, and `count` how many did.
const std::vector<MapPoint>& placed_on_grid(const std::vector<MapPoint>& points,
                                            const GridOutline* grid,
                                            std::vector<MapPoint>& moved, std::int64_t& count) {
  count = 0;
  if (!grid) return points;
  const auto turned = [grid](double lon) {
    if (lon >= grid->lon_low && lon <= grid->lon_high) return lon;
    const double inside = lon + 360.0 * std::ceil((grid->lon_low - lon) / 360.0);
    return inside <= grid->lon_high ? inside : lon;
  };
  for (std::size_t k = 0; k < points.size(); ++k) {
    const double lon = turned(points[k].lon);
    if (lon == points[k].lon) continue;
    if (count++ == 0) moved = points;
    moved[k].lon = static_cast<float>(lon);
  }
  return count > 0 ? moved : points;
}

Extent extent_of(const std::vector<MapPoint>& points, const GridOutline* grid) {
  Extent e;
  bool any = false;
  auto take = [&](double lat, double lon) {
    if (!any) {
      e = {lat, lat, lon, lon};
      any = true;
      return;
    }
    e.lat_low = std::min(e.lat_low, lat);
    e.lat_high = std::max(e.lat_high, lat);
    e.lon_low = std::min(e.lon_low, lon);
    e.lon_high = std::max(e.lon_high, lon);
  };
  for (const MapPoint& p : points) take(p.lat, p.lon);
  if (grid) {
    take(grid->lat_low, grid->lon_low);
    take(grid->lat_high, grid->lon_high);
  }
  if (!any) e = {-1.0, 1.0, -1.0, 1.0};
  // A grid's header may reach beyond any map.
  e.lat_low = std::clamp(e.lat_low, -MAP_LATITUDES, MAP_LATITUDES);
  e.lat_high = std::clamp(e.lat_high, -MAP_LATITUDES, MAP_LATITUDES);
  e.lon_low = std::clamp(e.lon_low, -MAP_LONGITUDES, MAP_LONGITUDES);
  e.lon_high = std::clamp(e.lon_high, -MAP_LONGITUDES, MAP_LONGITUDES);
  // A margin, so that no point sits on the frame, and room around one point.
  const double margin_lat = std::max(0.04 * (e.lat_high - e.lat_low), 0.01);
  const double margin_lon = std::max(0.04 * (e.lon_high - e.lon_low), 0.01);
  return {e.lat_low - margin_lat, e.lat_high + margin_lat, e.lon_low - margin_lon,
          e.lon_high + margin_lon};
}

Frame frame_for(const Extent& e) {
  Frame f;
  f.e = e;
  // A degree of longitude is cos(latitude) of a degree of latitude.
  const double middle = 0.5 * (e.lat_low + e.lat_high) * std::numbers::pi / 180.0;
  const double shrink = std::clamp(std::cos(middle), 0.2, 1.0);
  const double ground_width = (e.lon_high - e.lon_low) * shrink;
  const double ground_height = e.lat_high - e.lat_low;
  const double pixels = std::min(PLOT_WIDTH / ground_width, PLOT_HEIGHT / ground_height);
  f.scale_x = pixels * shrink;
  f.scale_y = pixels;
  f.width = ground_width * pixels;
  f.height = ground_height * pixels;
  return f;
}

// The ticks of both axes, at round angles for the map's size.
struct MapTicks {
  DegreeTicks lon, lat;
};

MapTicks map_ticks(const Frame& f) {
  return {degree_ticks(f.e.lon_low, f.e.lon_high, std::max(2, static_cast<int>(f.width / 55))),
          degree_ticks(f.e.lat_low, f.e.lat_high, std::max(2, static_cast<int>(f.height / 40)))};
}

double degrees(std::int64_t seconds) {
  return static_cast<double>(seconds) / static_cast<double>(SECONDS_A_DEGREE);
}

void axes(std::string& s, const Frame& f, const MapTicks& t) {
  s += "<rect x=\"" + num(LEFT) + "\" y=\"" + num(TOP) + "\" width=\"" + num(f.width) +
       "\" height=\"" + num(f.height) + "\" fill=\"#c8c8c8\" stroke=\"none\"/>\n";
  const double bottom = TOP + f.height;
  std::string ticks;
  s += "<g font-size=\"12\" fill=\"#000\">\n";
  for (std::int64_t v : t.lon.values) {
    const double x = f.x(degrees(v));
    ticks += 'M';
    ticks += num(x) + " " + num(bottom) + "v5";
    s += "<text x=\"" + num(x) + "\" y=\"" + num(bottom + 18) + "\" text-anchor=\"middle\">" +
         degree_label(v, Axis::Longitude) + "</text>\n";
  }
  for (std::int64_t v : t.lat.values) {
    const double y = f.y(degrees(v));
    ticks += 'M';
    ticks += num(LEFT) + " " + num(y) + "h-5";
    s += "<text x=\"" + num(LEFT - 8) + "\" y=\"" + num(y + 4) + "\" text-anchor=\"end\">" +
         degree_label(v, Axis::Latitude) + "</text>\n";
  }
  s += "</g>\n<path d=\"" + ticks + "\" stroke=\"#000\" fill=\"none\"/>\n";
}

// Thin lines at the ticks over the map, light enough to read the colours
// through.
void graticule(std::string& s, const Frame& f, const MapTicks& t) {
  std::string d;
  for (std::int64_t v : t.lon.values) {
    d += 'M';
    d += num(f.x(degrees(v))) + " " + num(TOP) + "v" + num(f.height);
  }
  for (std::int64_t v : t.lat.values) {
    d += 'M';
    d += num(LEFT) + " " + num(f.y(degrees(v))) + "h" + num(f.width);
  }
  if (!d.empty())
    s += "<path d=\"" + d + "\" stroke=\"#000\" stroke-opacity=\"0.3\" stroke-width=\"0.6\" "
         "fill=\"none\"/>\n";
}

// Whole tenths of a pixel as the shortest text: 12.3, -0.5, 4.
std::string tenths(std::int64_t v) {
  const std::int64_t size = v < 0 ? -v : v;
  std::string s = (v < 0 ? "-" : "") + std::to_string(size / 10);
  if (size % 10 != 0) s += "." + std::to_string(size % 10);
  return s;
}

std::int64_t to_tenths(double pixels) { return std::llround(pixels * 10.0); }

// A path's data in tenths of a pixel: each piece begins with an absolute
// move and goes on by relative steps between rounded places, so that a long
// path stays short and no rounding adds up along it.
class PathData {
 public:
  void move(double x, double y) {
    place(to_tenths(x), to_tenths(y));
    d_ += 'M';
    d_ += tenths(x_) + " " + tenths(y_);
  }
  void move_by(double x, double y) { step('m', to_tenths(x), to_tenths(y)); }
  // A line to (x, y); false, drawing nothing, when it would be shorter than
  // `least` tenths in both directions.
  bool line(double x, double y, std::int64_t least = 0) {
    const std::int64_t tx = to_tenths(x), ty = to_tenths(y);
    if (least > 0 && std::llabs(tx - x_) < least && std::llabs(ty - y_) < least) return false;
    step('l', tx, ty);
    return true;
  }
  // A fixed piece of relative path whose net move is (dx, dy) tenths.
  void append(std::string_view piece, std::int64_t dx, std::int64_t dy) {
    d_ += piece;
    x_ += dx;
    y_ += dy;
  }
  const std::string& text() const { return d_; }

 private:
  void place(std::int64_t x, std::int64_t y) {
    x_ = x;
    y_ = y;
  }
  void step(char command, std::int64_t x, std::int64_t y) {
    d_ += command;
    d_ += tenths(x - x_);
    const std::int64_t dy = y - y_;
    if (dy >= 0) d_ += ' ';
    d_ += tenths(dy);
    place(x, y);
  }
  std::string d_;
  std::int64_t x_ = 0, y_ = 0;
};

// Where a place lies against the plot: one bit for each side it is beyond.
unsigned outside_bits(const Frame& f, double x, double y) {
  return (x < LEFT ? 1u : 0u) | (x > LEFT + f.width ? 2u : 0u) | (y < TOP ? 4u : 0u) |
         (y > TOP + f.height ? 8u : 0u);
}

// The user's lines, each also a turn east and west where that brings it
// onto the map, so that lines in -180..180 show on a map of 0..360 and the
// other way round. Only the steps that may cross the plot are written
// (the clip path cuts the rest), and a vertex less than a pixel from the
// last one drawn is left out.
void user_lines(std::string& s, const Frame& f, const Polylines& lines, const std::string& clip) {
  PathData path;
  for (std::size_t k = 0; k < lines.segments(); ++k) {
    const std::size_t first = lines.starts[k], end = lines.end_of(k);
    const auto [low, high] = std::minmax_element(lines.lon.begin() + static_cast<std::ptrdiff_t>(first),
                                                 lines.lon.begin() + static_cast<std::ptrdiff_t>(end));
    for (double shift : {-360.0, 0.0, 360.0}) {
      if (*high + shift < f.e.lon_low || *low + shift > f.e.lon_high) continue;
      bool pen_down = false;
      double px = f.x(lines.lon[first] + shift), py = f.y(lines.lat[first]);
      unsigned p_outside = outside_bits(f, px, py);
      for (std::size_t i = first + 1; i < end; ++i) {
        const double x = f.x(lines.lon[i] + shift), y = f.y(lines.lat[i]);
        const unsigned outside = outside_bits(f, x, y);
        const bool last = i + 1 == end;
        if ((p_outside & outside) != 0) {
          pen_down = false;
        } else {
          // The first and the last vertex of a run are always drawn.
          const bool run_ends = last || outside != 0;
          if (!pen_down) {
            path.move(px, py);
            path.line(x, y);
            pen_down = true;
          } else if (!path.line(x, y, run_ends ? 0 : 10)) {
            continue;  // px, py and their bits stay the last vertex drawn
          }
        }
        px = x;
        py = y;
        p_outside = outside;
      }
    }
  }
  if (!path.text().empty())
    s += "<path d=\"" + path.text() + "\" clip-path=\"" + clip + "\" fill=\"none\" stroke=\"#222\" "
         "stroke-width=\"0.8\" stroke-linejoin=\"round\"/>\n";
}

void frame_line(std::string& s, const Frame& f) {
  s += "<rect x=\"" + num(LEFT) + "\" y=\"" + num(TOP) + "\" width=\"" + num(f.width) +
       "\" height=\"" + num(f.height) + "\" fill=\"none\" stroke=\"#000\"/>\n";
}

// The marks of single points: a circle of the point's colour.
double mark_pixels(std::size_t points) { return points > 2000 ? 5.0 : 7.0; }

// The cell of each point, for cells of `cell` seconds of arc on a common
// raster of the map, row 0 the northernmost.
struct CellRaster {
  std::int64_t cell = 0;
  std::int64_t i0 = 0, j1 = 0, columns = 0, rows = 0;
  CellRaster(const Frame& f, std::int64_t seconds) : cell(seconds) {
    i0 = index(f.e.lon_low);
    j1 = index(f.e.lat_high);
    columns = index(f.e.lon_high) - i0 + 1;
    rows = j1 - index(f.e.lat_low) + 1;
  }
  std::int64_t index(double degrees) const {
    return static_cast<std::int64_t>(std::floor(degrees * SECONDS_A_DEGREE / static_cast<double>(cell)));
  }
  std::size_t size() const { return static_cast<std::size_t>(columns * rows); }
  std::size_t of(const MapPoint& p) const {
    const std::int64_t i = std::clamp(index(p.lon) - i0, std::int64_t{0}, columns - 1);
    const std::int64_t j = std::clamp(j1 - index(p.lat), std::int64_t{0}, rows - 1);
    return static_cast<std::size_t>(j * columns + i);
  }
  double degrees(std::int64_t k) const {
    return static_cast<double>(k * cell) / static_cast<double>(SECONDS_A_DEGREE);
  }
};

// The share of the points whose mark's place, a square of the mark's size
// on the plot, holds another point too.
double shared_marks(const std::vector<MapPoint>& points, const Frame& f, double mark) {
  if (points.empty()) return 0.0;
  const auto columns = static_cast<std::int64_t>(f.width / mark) + 1;
  const auto rows = static_cast<std::int64_t>(f.height / mark) + 1;
  std::vector<std::int32_t> count(static_cast<std::size_t>(columns * rows), 0);
  auto place = [&](const MapPoint& p) {
    const auto i = std::clamp(static_cast<std::int64_t>((f.x(p.lon) - LEFT) / mark), std::int64_t{0}, columns - 1);
    const auto j = std::clamp(static_cast<std::int64_t>((f.y(p.lat) - TOP) / mark), std::int64_t{0}, rows - 1);
    return static_cast<std::size_t>(j * columns + i);
  };
  for (const MapPoint& p : points) ++count[place(p)];
  std::int64_t shared = 0;
  for (std::int32_t c : count)
    if (c > 1) shared += c;
  return static_cast<double>(shared) / static_cast<double>(points.size());
}

// Whether an angle in seconds of arc is at least `degrees`, but for a hair.
bool at_least(std::int64_t seconds, double degrees) {
  return static_cast<double>(seconds) >= degrees * SECONDS_A_DEGREE * (1.0 - 1e-9);
}

Binning binning_of(const std::vector<MapPoint>& points, const Frame& f) {
  Binning b;
  b.mark_pixels = mark_pixels(points.size());
  b.shared = shared_marks(points, f, b.mark_pixels);
  if (!(b.shared > SHARED_MARKS_LIMIT)) return b;
  const double span = std::max(f.e.lat_high - f.e.lat_low, f.e.lon_high - f.e.lon_low);
  std::vector<std::int32_t> count;
  for (std::int64_t cell : round_angles()) {
    if (!at_least(cell, span / CELLS_A_SIDE)) continue;
    const CellRaster raster(f, cell);
    count.assign(raster.size(), 0);
    std::int64_t held = 0;
    for (const MapPoint& p : points)
      if (count[raster.of(p)]++ == 0) ++held;
    if (static_cast<double>(points.size()) >= POINTS_A_CELL * static_cast<double>(held)) {
      b.binned = true;
      b.cell = cell;
      b.cells = held;
      // Crosses never overlap: a cell of theirs is at least a cross wide.
      b.cross_cell = cell;
      for (std::int64_t c : round_angles())
        if (c >= cell && at_least(c, CROSS_PIXELS / std::min(f.scale_x, f.scale_y))) {
          b.cross_cell = c;
          break;
        }
      return b;
    }
  }
  return b;
}

// Crosses of a fixed size centred on each place, drawn as one path of
// relative steps: diagonal ones for the points without a grid value,
// upright ones for the marked points.
class Crosses {
 public:
  explicit Crosses(bool upright = false) : upright_(upright) {}
  void add(double x, double y) {
    path_.move_by(x - CROSS_PIXELS / 2, y - CROSS_PIXELS / 2);
    if (upright_)
      path_.append("m3.5 0v7m-3.5-3.5h7", 70, 35);
    else
      path_.append("l7 7m0-7l-7 7", 0, 70);
  }
  void write(std::string& s) const {
    if (path_.text().empty()) return;
    if (upright_)
      s += "<path d=\"" + path_.text() + "\" stroke=\"" + std::string(MARKED_COLOUR) +
           "\" stroke-width=\"2\" fill=\"none\"/>\n";
    else
      s += "<path d=\"" + path_.text() + "\" stroke=\"" + std::string(NO_VALUE_COLOUR) +
           "\" stroke-width=\"1.4\" fill=\"none\"/>\n";
  }

 private:
  bool upright_;
  PathData path_;
};

// The marked points: each one's cross, or on a binned map one for each
// cell of crosses that holds any.
void mark_points(const std::vector<MapPoint>& marked, const Frame& f, const Binning& b, Crosses& crosses) {
  if (!b.binned) {
    for (const MapPoint& p : marked) crosses.add(f.x(p.lon), f.y(p.lat));
    return;
  }
  const CellRaster c(f, b.cross_cell);
  std::vector<bool> held(c.size(), false);
  for (const MapPoint& p : marked) held[c.of(p)] = true;
  for (std::int64_t j = 0; j < c.rows; ++j)
    for (std::int64_t i = 0; i < c.columns; ++i)
      if (held[static_cast<std::size_t>(j * c.columns + i)])
        crosses.add(f.x(0.5 * (c.degrees(c.i0 + i) + c.degrees(c.i0 + i + 1))),
                    f.y(0.5 * (c.degrees(c.j1 - j) + c.degrees(c.j1 - j + 1))));
}

void each_point(std::string& s, const std::vector<MapPoint>& points, const ColourScale& scale,
                const Frame& f, double mark, Crosses& crosses) {
  const double r = mark / 2;
  std::vector<std::string> circles(COLOUR_CLASSES);
  for (const MapPoint& p : points) {
    const double x = f.x(p.lon), y = f.y(p.lat);
    if (!p.has_difference) {
      crosses.add(x, y);
      continue;
    }
    circles[static_cast<std::size_t>(scale.class_of(p.thousandths))] +=
        "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"" + num(r) + "\"/>";
  }
  s += "<g stroke=\"#333\" stroke-width=\"0.6\">\n";
  for (int k = 0; k < COLOUR_CLASSES; ++k)
    if (!circles[static_cast<std::size_t>(k)].empty())
      s += "<g fill=\"" + std::string(PALETTE[static_cast<std::size_t>(k)]) + "\">" +
           circles[static_cast<std::size_t>(k)] + "</g>\n";
  s += "</g>\n";
}

// The mean difference of each cell, drawn as runs of cells of one colour
// along each row: one path per colour, in cell units. A cell of crosses
// holding points without a grid value gets a cross at its centre.
void binned(std::string& s, const std::vector<MapPoint>& points, const ColourScale& scale,
            const Frame& f, const Binning& b, Crosses& crosses, const std::string& clip) {
  const CellRaster raster(f, b.cell), cross_raster(f, b.cross_cell);
  std::vector<double> sum(raster.size(), 0.0);
  std::vector<std::int32_t> count(sum.size(), 0);
  std::vector<bool> without(cross_raster.size(), false);
  for (const MapPoint& p : points) {
    if (p.has_difference) {
      const std::size_t c = raster.of(p);
      sum[c] += p.thousandths;
      ++count[c];
    } else {
      without[cross_raster.of(p)] = true;
    }
  }
  const auto class_at = [&](std::size_t c) { return count[c] > 0 ? scale.class_of(sum[c] / count[c]) : -1; };
  std::vector<std::string> paths(COLOUR_CLASSES);
  for (std::int64_t j = 0; j < raster.rows; ++j) {
    std::int64_t i = 0;
    while (i < raster.columns) {
      const auto c = static_cast<std::size_t>(j * raster.columns + i);
      const int k = class_at(c);
      std::int64_t run = 1;
      if (k >= 0) {
        while (i + run < raster.columns &&
               class_at(static_cast<std::size_t>(j * raster.columns + i + run)) == k)
          ++run;
        std::string& path = paths[static_cast<std::size_t>(k)];
        path += 'M';
        path += std::to_string(i) + " " + std::to_string(j) + "h" + std::to_string(run) + "v1h-" +
                std::to_string(run) + "z";
      }
      i += run;
    }
  }
  const CellRaster& c = cross_raster;
  for (std::int64_t j = 0; j < c.rows; ++j)
    for (std::int64_t i = 0; i < c.columns; ++i)
      if (without[static_cast<std::size_t>(j * c.columns + i)])
        crosses.add(f.x(0.5 * (c.degrees(c.i0 + i) + c.degrees(c.i0 + i + 1))),
                    f.y(0.5 * (c.degrees(c.j1 - j) + c.degrees(c.j1 - j + 1))));
  const double x = f.x(raster.degrees(raster.i0)), y = f.y(raster.degrees(raster.j1 + 1));
  const double size = raster.degrees(1);
  s += "<g clip-path=\"" + clip + "\"><g transform=\"translate(" + fixed_text(x, 3) + " " +
       fixed_text(y, 3) + ") scale(" + fixed_text(size * f.scale_x, 5) + " " +
       fixed_text(size * f.scale_y, 5) + ")\" shape-rendering=\"crispEdges\">\n";
  for (int k = 0; k < COLOUR_CLASSES; ++k)
    if (!paths[static_cast<std::size_t>(k)].empty())
      s += "<path fill=\"" + std::string(PALETTE[static_cast<std::size_t>(k)]) + "\" d=\"" +
           paths[static_cast<std::size_t>(k)] + "\"/>\n";
  s += "</g></g>\n";
}

void outline(std::string& s, const Frame& f, const GridOutline& g, const std::string& clip) {
  s += "<rect x=\"" + num(f.x(g.lon_low)) + "\" y=\"" + num(f.y(g.lat_high)) + "\" width=\"" +
       num((g.lon_high - g.lon_low) * f.scale_x) + "\" height=\"" +
       num((g.lat_high - g.lat_low) * f.scale_y) +
       "\" fill=\"none\" stroke=\"#000\" stroke-width=\"1.5\" stroke-dasharray=\"7 4\" "
       "clip-path=\"" + clip + "\"/>\n";
}

// Counts of the colour classes' clipped ends.
struct Clipped {
  std::int64_t below = 0, above = 0;
};

Clipped clipped(const std::vector<MapPoint>& points, const ColourScale& scale) {
  Clipped c;
  const double limit = scale.limit_thousandths;
  for (const MapPoint& p : points) {
    if (!p.has_difference) continue;
    if (p.thousandths < -limit) ++c.below;
    if (p.thousandths > limit) ++c.above;
  }
  return c;
}

double legend(std::string& s, const std::vector<MapPoint>& points, const ColourScale& scale,
              const Frame& f, const GridOutline* grid, const Polylines* lines, bool binned_map,
              const MapContent& content) {
  const double x = LEFT + f.width + GAP;
  double y = TOP + 4;
  const int decimals = scale.decimals();
  const Clipped c = clipped(points, scale);
  s += "<g font-size=\"12\" fill=\"#000\">\n";
  s += "<text x=\"" + num(x) + "\" y=\"" + num(y + 10) + "\" font-weight=\"bold\">" +
       (binned_map ? "mean " : "") + std::string(content.quantity) + " (m)</text>\n";
  y += 22;
  constexpr double BOX = 22.0;
  // The clipped end above the last class, as a triangle of its colour.
  auto triangle = [&](double top, bool up, std::string_view colour, const std::string& text) {
    const double tip = up ? top : top + 12, base = up ? top + 12 : top;
    s += "<path d=\"M" + num(x) + " " + num(base) + "L" + num(x + 12) + " " + num(tip) + "L" +
         num(x + 24) + " " + num(base) + "z\" fill=\"" + std::string(colour) +
         "\" stroke=\"#000\" stroke-width=\"0.6\"/>\n";
    s += "<text x=\"" + num(x + 32) + "\" y=\"" + num(top + 10) + "\">" + text + "</text>\n";
  };
  triangle(y, true, PALETTE.back(),
           "above " + fixed_text(scale.limit(), decimals) + ": " + std::to_string(c.above) + " clipped");
  y += 16;
  for (int k = COLOUR_CLASSES - 1; k >= 0; --k) {
    s += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"24\" height=\"" + num(BOX) +
         "\" fill=\"" + std::string(PALETTE[static_cast<std::size_t>(k)]) +
         "\" stroke=\"#000\" stroke-width=\"0.6\"/>\n";
    s += "<text x=\"" + num(x + 32) + "\" y=\"" + num(y + 15) + "\">" +
         fixed_text(scale.edge(k), decimals) + " to " + fixed_text(scale.edge(k + 1), decimals) +
         "</text>\n";
    y += BOX;
  }
  y += 4;
  triangle(y, false, PALETTE.front(),
           "below " + fixed_text(-scale.limit(), decimals) + ": " + std::to_string(c.below) + " clipped");
  y += 30;
  s += "<path d=\"M" + num(x + 8.5) + " " + num(y + 3.5) + "l7 7m0 -7l-7 7\" stroke=\"" +
       std::string(NO_VALUE_COLOUR) + "\" stroke-width=\"1.4\"/>\n";
  if (binned_map) {
    s += "<text x=\"" + num(x + 32) + "\" y=\"" + num(y + 11) + "\">cell with points without</text>\n";
    s += "<text x=\"" + num(x + 32) + "\" y=\"" + num(y + 25) + "\">a grid value</text>\n";
  } else {
    s += "<text x=\"" + num(x + 32) + "\" y=\"" + num(y + 11) + "\">no grid value</text>\n";
  }
  y += 34;
  if (content.marked) {
    s += "<path d=\"M" + num(x + 12) + " " + num(y + 3.5) + "v7m-3.5 -3.5h7\" stroke=\"" +
         std::string(MARKED_COLOUR) + "\" stroke-width=\"2\"/>\n";
    s += "<text x=\"" + num(x + 32) + "\" y=\"" + num(y + 11) + "\">" + escaped(content.marked_name) +
         (binned_map ? " (a cell)" : "") + "</text>\n";
    y += 22;
  }
  if (grid) {
    s += "<path d=\"M" + num(x) + " " + num(y + 7) + "h24\" stroke=\"#000\" stroke-width=\"1.5\" "
         "stroke-dasharray=\"7 4\"/>\n";
    s += "<text x=\"" + num(x + 32) + "\" y=\"" + num(y + 11) + "\">grid extent</text>\n";
    y += 22;
  }
  if (lines) {
    s += "<path d=\"M" + num(x) + " " + num(y + 7) + "h24\" stroke=\"#222\" stroke-width=\"0.8\"/>\n";
    s += "<text x=\"" + num(x + 32) + "\" y=\"" + num(y + 11) + "\">lines given</text>\n";
    y += 22;
  }
  s += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"24\" height=\"14\" fill=\"#c8c8c8\"/>\n";
  s += "<text x=\"" + num(x + 32) + "\" y=\"" + num(y + 11) + "\">no point</text>\n";
  y += 22;
  s += "</g>\n";
  return y;
}

}  // namespace

Binning binning_for(const std::vector<MapPoint>& points, const MapExtent& extent) {
  return binning_of(points, frame_for(extent));
}

MapFigure map_figure(const std::vector<MapPoint>& given, const ColourScale& scale,
                     const GridOutline* grid, const Polylines* lines, const MapContent& content) {
  MapFigure figure;
  std::vector<MapPoint> moved, moved_marks;
  std::int64_t marks_moved = 0;
  const std::vector<MapPoint>& points = placed_on_grid(given, grid, moved, figure.moved_onto_grid);
  const std::vector<MapPoint>* marked =
      content.marked ? &placed_on_grid(*content.marked, grid, moved_marks, marks_moved) : nullptr;
  const Frame f = frame_for(extent_of(points, grid));
  const MapTicks ticks = map_ticks(f);
  std::string body;
  axes(body, f, ticks);
  figure.binning = content.binning ? *content.binning : binning_of(points, f);
  const bool bin = figure.binning.binned;
  const std::string clip = "url(#" + std::string(content.id) + ")";
  Crosses crosses, marks(true);
  if (bin)
    binned(body, points, scale, f, figure.binning, crosses, clip);
  else
    each_point(body, points, scale, f, figure.binning.mark_pixels, crosses);
  if (marked) mark_points(*marked, f, figure.binning, marks);
  if (lines) user_lines(body, f, *lines, clip);
  graticule(body, f, ticks);
  if (grid) outline(body, f, *grid, clip);
  // Last, so that no colour hides them.
  crosses.write(body);
  marks.write(body);
  frame_line(body, f);
  const double legend_end = legend(body, points, scale, f, grid, lines, bin, content);
  const double width = LEFT + f.width + GAP + LEGEND_WIDTH;
  const double height = std::max(TOP + f.height + BOTTOM, legend_end + 8);
  std::string& s = figure.svg;
  s = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + num(width) + " " + num(height) +
      "\" width=\"" + num(width) + "\" height=\"" + num(height) +
      "\" role=\"img\" aria-label=\"" + escaped(content.label) + "\" font-family=\"sans-serif\">\n";
  s += "<defs><clipPath id=\"" + std::string(content.id) + "\"><rect x=\"" + num(LEFT) + "\" y=\"" + num(TOP) + "\" width=\"" +
       num(f.width) + "\" height=\"" + num(f.height) + "\"/></clipPath></defs>\n";
  s += body;
  s += "</svg>\n";
  return figure;
}

}  // namespace quilmeran::report
