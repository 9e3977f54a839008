// The diverging colour scale of the map, centred on zero.
#pragma once

#include <array>
#include <string_view>

namespace quilmeran::report {

// ColorBrewer's RdBu scheme in 9 classes, from the most negative difference
// (blue) through white to the most positive (red): a published scheme that
// reads for the common kinds of colour blindness and in grey print.
inline constexpr int COLOUR_CLASSES = 9;
inline constexpr std::array<std::string_view, COLOUR_CLASSES> PALETTE = {
    "#2166ac", "#4393c3", "#92c5de", "#d1e5f0", "#f7f7f7",
    "#fddbc7", "#f4a582", "#d6604d", "#b2182b"};
// The mark of points without a grid value: no colour of the scale.
inline constexpr std::string_view NO_VALUE_COLOUR = "#000000";
// The mark of an outlier: no colour of the scale either, and a cross of
// another shape, so that it reads without colour too.
inline constexpr std::string_view MARKED_COLOUR = "#7b3294";

// Nine classes of one width from -limit to +limit, the middle one centred
// on zero; beyond the limits the end classes clip. The limit is kept in
// thousandths, the unit of the result file's differences.
struct ColourScale {
  double limit_thousandths = 4.5;
  bool given = false;  // set by the user, not from the differences
  double limit() const { return limit_thousandths / 1000.0; }
  double width() const { return 2.0 * limit_thousandths / COLOUR_CLASSES / 1000.0; }
  // The lower edge of class k (k = 0 .. 9: 9 is the upper edge of the last).
  double edge(int k) const { return (k - 4.5) * width(); }
  // The decimals that show every edge.
  int decimals() const;
  // The class of a difference given in thousandths, so that a printed value
  // on an edge of whole thousandths never depends on the rounding of a
  // division; values beyond the limit fall into the end classes, and an
  // edge belongs to the class above it.
  int class_of(double thousandths) const;
};

// The narrowest scale of classes a whole number of thousandths wide whose
// limit reaches the larger of |low| and |high|, the robust range of the
// differences (NaN for none: the narrowest scale).
ColourScale colour_scale_for(double low, double high);

// The scale from -range to +range (metres, > 0), the same for every page
// made with it, so that pages can be compared by eye.
ColourScale colour_scale_of_range(double range);

}  // namespace quilmeran::report
