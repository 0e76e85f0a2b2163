#pragma once
// The kit's vector icons: 230 drawings on a 20 x 20 unit design grid, replayed every
// frame as a short list of painter shapes in one colour and at any size. Nothing is
// rasterised or cached.
//
// [ui thread] (painting); the designs are constant data.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "ui/geometry.h"
#include "ui/painter.h"

namespace ostrel {

// One byte naming an icon; values above 229 (None among them) draw nothing.
enum class Icon : std::uint8_t {
  // navigation and arrows
  Home = 0,              // house outline
  Search = 1,            // magnifier
  ChevronLeft = 2,       // single chevron pointing left
  ChevronRight = 3,      // single chevron pointing right
  ChevronUp = 4,         // single chevron pointing up
  ChevronDown = 5,       // single chevron pointing down
  ChevronsLeft = 6,      // double chevron pointing left
  ChevronsRight = 7,     // double chevron pointing right
  ChevronsUpDown = 8,    // chevron up above chevron down
  ArrowLeft = 9,         // arrow pointing left
  ArrowRight = 10,       // arrow pointing right
  ArrowUp = 11,          // arrow pointing up
  ArrowDown = 12,        // arrow pointing down
  ArrowUpRight = 13,     // diagonal arrow to the upper right
  ArrowDownLeft = 14,    // diagonal arrow to the lower left
  CornerDownRight = 15,  // arrow going down then turning right
  CornerUpLeft = 16,     // arrow going up then turning left
  ExternalLink = 17,     // rounded box with an arrow leaving its upper right corner
  MoreHorizontal = 18,   // three dots in a row
  MoreVertical = 19,     // three dots in a column
  Move = 20,             // four-way arrows
  GripVertical = 21,     // two columns of three dots
  GripHorizontal = 22,   // two rows of three dots
  Expand = 23,           // two diagonal arrows pointing outwards
  Collapse = 24,         // two diagonal arrows pointing inwards
  Fullscreen = 25,       // four corner brackets
  Restore = 26,          // two overlapping squares, the front one at the lower left
  LogIn = 27,            // arrow entering a bracket on the right
  LogOut = 28,           // arrow leaving a bracket on the left
  Compass = 29,          // circle with a diamond needle
  // layout and view
  LayoutGrid = 30,        // four rounded squares
  SidebarLeft = 31,       // frame with a left strip
  SidebarRight = 32,      // frame with a right strip
  PanelTop = 33,          // frame with a top band
  PanelBottom = 34,       // frame with a bottom band
  ResizeHorizontal = 35,  // frame split by a vertical divider with arrows pointing left and right
  ResizeVertical = 36,    // frame split by a horizontal divider with arrows pointing up and down
  Columns = 37,           // frame with three columns
  Rows = 38,              // frame with three rows
  List = 39,              // three dots with three lines
  ListTree = 40,          // vertical stem with two branches and lines
  Board = 41,             // frame holding vertical bars of different lengths
  Table = 42,             // frame with a header row and a grid
  Layers = 43,            // three stacked diamonds
  ZoomIn = 44,            // magnifier with a plus
  ZoomOut = 45,           // magnifier with a minus
  Crosshair = 46,         // circle with four ticks
  Pin = 47,               // push pin
  PinOff = 48,            // push pin with a slash
  AppWindow = 49,         // window frame with a title bar and dots
  // files and documents
  Folder = 50,          // closed folder
  FolderOpen = 51,      // open folder
  FolderPlus = 52,      // folder with a plus
  File = 53,            // page with a folded corner
  FileText = 54,        // page with text lines
  FilePlus = 55,        // page with a plus
  FileCode = 56,        // page with angle brackets
  FileAudio = 57,       // page with a note
  FileImage = 58,       // page with a landscape
  FileArchive = 59,     // page with a zipper
  FileCheck = 60,       // page with a check mark
  Download = 61,        // arrow down into a tray
  Upload = 62,          // arrow up out of a tray
  FileImport = 63,      // arrow entering a page
  FileExport = 64,      // arrow leaving a page
  Save = 65,            // floppy disk
  Archive = 66,         // box with a lid
  Inbox = 67,           // open tray
  Clipboard = 68,       // clipboard
  ClipboardCheck = 69,  // clipboard with a check mark
  Paperclip = 70,       // paper clip
  Link = 71,            // two chain links
  Unlink = 72,          // broken chain with a slash
  Bookmark = 73,        // bookmark ribbon
  // editing
  Plus = 74,          // plus sign
  Minus = 75,         // minus sign
  Close = 76,         // diagonal cross
  Undo = 77,          // curved arrow turning back to the left
  Redo = 78,          // curved arrow turning to the right
  Copy = 79,          // two overlapping squares, the front one at the lower right
  CopyPlus = 80,      // two overlapping squares with a plus
  Trash = 81,         // waste bin
  Pencil = 82,        // pencil
  Scissors = 83,      // scissors
  Eraser = 84,        // eraser
  Wand = 85,          // magic wand with sparkles
  Dice = 86,          // die showing five
  Split = 87,         // frame cut by a dashed vertical line
  Merge = 88,         // frame with two arrowheads pointing at a centre line
  PanelAdd = 89,      // frame with a left strip and a plus
  PanelRemove = 90,   // frame with a left strip and a minus
  Filter = 91,        // funnel
  ArrowsUpDown = 92,  // arrows up and down side by side
  Refresh = 93,       // circular arrow turning clockwise
  AlignLeft = 94,     // lines aligned left
  AlignCenter = 95,   // lines centred
  AlignRight = 96,    // lines aligned right
  Text = 97,          // letter T
  Palette = 98,       // painter's palette
  Droplet = 99,       // drop
  // media and audio
  SlidersVertical = 100,    // three vertical faders
  SlidersHorizontal = 101,  // three horizontal sliders
  Waveform = 102,           // vertical lines of varying height centred on a line
  Levels = 103,             // vertical bars rising from a baseline
  Play = 104,               // right-pointing triangle
  Pause = 105,              // two bars
  Stop = 106,               // square
  Record = 107,             // ring around a dot
  SkipBack = 108,           // bar and triangle pointing left
  SkipForward = 109,        // triangle pointing right and bar
  Rewind = 110,             // two triangles pointing left
  FastForward = 111,        // two triangles pointing right
  Repeat = 112,             // two arrows forming a loop
  RepeatOne = 113,          // loop arrows with a 1
  Shuffle = 114,            // crossing arrows
  Music = 115,              // two beamed notes
  VolumeHigh = 116,         // speaker with two waves
  VolumeLow = 117,          // speaker with one wave
  VolumeMute = 118,         // speaker with a cross
  Mic = 119,                // microphone
  MicOff = 120,             // microphone with a slash
  Headphones = 121,         // headphones
  Speaker = 122,            // loudspeaker cabinet
  Piano = 123,              // keyboard keys
  Metronome = 124,          // metronome
  RegionAdd = 125,          // open square with an arrow and a plus
  TuningFork = 126,         // tuning fork
  MidiPort = 127,           // five-pin round connector
  Connector = 128,          // diagonal plug on a cable
  Video = 129,              // video camera
  Camera = 130,             // photo camera
  // status and security
  Check = 131,        // check mark
  Info = 132,         // circle with i
  Warning = 133,      // triangle with exclamation mark
  AlertCircle = 134,  // circle with exclamation mark
  Eye = 135,          // eye
  EyeOff = 136,       // eye with a slash
  Lock = 137,         // closed padlock
  Unlock = 138,       // open padlock
  CheckCircle = 139,  // circle with a check mark
  XCircle = 140,      // circle with a cross
  HelpCircle = 141,   // circle with a question mark
  MinusCircle = 142,  // circle with a minus
  PlusCircle = 143,   // circle with a plus
  Ban = 144,          // circle with a slash
  Shield = 145,       // shield
  ShieldCheck = 146,  // shield with a check mark
  ShieldAlert = 147,  // shield with an exclamation mark
  Key = 148,          // key
  Fingerprint = 149,  // fingerprint
  BadgeCheck = 150,   // scalloped seal with a check mark
  Loader = 151,       // eight rays around a centre
  Hourglass = 152,    // hourglass
  // development, hardware and connectivity
  Command = 153,    // command-key loop square
  Terminal = 154,   // frame with a prompt and cursor line
  Code = 155,       // angle brackets with a slash
  Braces = 156,     // curly braces
  Brackets = 157,   // square brackets
  Beetle = 158,     // beetle
  Cpu = 159,        // chip with pins
  Memory = 160,     // memory module
  HardDrive = 161,  // drive case with lights
  Database = 162,   // cylinder
  Server = 163,     // two stacked server units
  Usb = 164,        // trident plug symbol
  Plug = 165,       // mains plug
  Cable = 166,      // cable with two plugs
  Wifi = 167,       // wireless arcs
  WifiOff = 168,    // wireless arcs with a slash
  Broadcast = 169,  // waves on both sides of a dot
  Hierarchy = 170,  // tree of boxes
  Branch = 171,     // branching line with three nodes
  Commit = 172,     // line through a node
  Fork = 173,       // three nodes joined by a fork
  Digits = 174,     // digits 01 over 10
  QrCode = 175,     // square code
  Webhook = 176,    // three linked loops
  // charts and commerce
  Activity = 177,      // pulse line
  TrendingUp = 178,    // rising zigzag with an arrow
  TrendingDown = 179,  // falling zigzag with an arrow
  BarChart = 180,      // vertical bars on axes
  LineChart = 181,     // line on axes
  PieChart = 182,      // pie with a slice out
  Gauge = 183,         // dial with a needle
  Percent = 184,       // percent sign
  Dollar = 185,        // dollar sign
  Coins = 186,         // stack of coins
  CreditCard = 187,    // card
  Receipt = 188,       // receipt with a torn edge
  Wallet = 189,        // wallet
  Calculator = 190,    // calculator
  Scale = 191,         // balance scale
  Briefcase = 192,     // briefcase
  Package = 193,       // parcel box
  ShoppingBag = 194,   // bag with a handle
  // devices and system
  Settings = 195,       // gear
  Globe = 196,          // globe
  Clock = 197,          // clock face
  Timer = 198,          // stopwatch
  Calendar = 199,       // calendar page
  Sun = 200,            // sun with rays
  Moon = 201,           // crescent
  Monitor = 202,        // screen on a stand
  Laptop = 203,         // laptop
  Smartphone = 204,     // phone
  Keyboard = 205,       // keyboard
  Printer = 206,        // printer
  Cloud = 207,          // cloud
  CloudUpload = 208,    // cloud with an arrow up
  CloudDownload = 209,  // cloud with an arrow down
  Zap = 210,            // lightning bolt
  Power = 211,          // power symbol
  Battery = 212,        // battery
  // people, messages and marks
  Bell = 213,       // bell
  BellOff = 214,    // bell with a slash
  Tag = 215,        // price tag
  Hash = 216,       // hash sign
  Sparkles = 217,   // two four-pointed stars
  Star = 218,       // five-pointed star
  Heart = 219,      // heart
  User = 220,       // person
  Users = 221,      // two persons
  UserPlus = 222,   // person with a plus
  Mail = 223,       // envelope
  Send = 224,       // paper plane
  Message = 225,    // speech bubble
  Flag = 226,       // flag
  Award = 227,      // rosette with ribbons
  Flame = 228,      // flame
  Lightbulb = 229,  // light bulb
  None = 230,       // no icon: the default of every optional icon slot
};

inline constexpr std::uint8_t kIconCount = 230;

// Draws `icon` in `colour` into the square centred in `rect` whose side is the smaller
// of the rectangle's sides. Nothing for an unknown value or a side that is not a finite
// positive number. [ui thread]
void paint_icon(Icon icon, const ui::Painter& painter, ui::Rect rect, ui::Color32 colour);

// The corners of a path replaced by six points on a circle of radius `radius` (design
// units) tangent to both edges; the tangent length is at most 0.45 of either edge. Nearly
// straight, folded back or degenerate corners stay sharp, and so does every corner when
// there are fewer than 3 points or the radius is 0.02 or less. An open path keeps its end
// points. [any thread]
std::vector<ui::Vec2> round_polygon_corners(std::span<const ui::Vec2> points, float radius,
                                            bool closed);

// Maps the design grid onto one square of the screen for one paint_icon call and turns
// each drawing primitive into painter shapes. All arguments are design units (x and y in
// 0..20, y downwards); angles are radians, clockwise on screen.
class IconCanvas {
 public:
  using Points = std::initializer_list<ui::Vec2>;

  // The canvas for the square centred in `rect`; nothing when its side is not a finite
  // positive number (a NaN side takes the other one).
  static std::optional<IconCanvas> make(const ui::Painter& painter, ui::Rect rect,
                                        ui::Color32 colour);

  ui::Vec2 origin() const { return origin_; }
  float scale() const { return scale_; }         // points per design unit
  ui::Stroke stroke() const { return stroke_; }  // 1.42 units wide
  ui::Color32 fill() const { return fill_; }
  const ui::Painter& painter() const { return painter_; }
  ui::Vec2 map(ui::Vec2 design) const { return design * scale_ + origin_; }

  // Open stroke with rounded corners; round caps only when the colour is opaque.
  void polyline(std::span<const ui::Vec2> points, float radius) const;
  void polyline(Points points, float radius) const {
    polyline(std::span<const ui::Vec2>(points.begin(), points.size()), radius);
  }
  // Closed outline with rounded corners, not filled.
  void polygon(std::span<const ui::Vec2> points, float radius) const;
  void polygon(Points points, float radius) const {
    polygon(std::span<const ui::Vec2>(points.begin(), points.size()), radius);
  }
  // Closed filled shape with rounded corners, no outline.
  void polygon_filled(std::span<const ui::Vec2> points, float radius) const;
  void polygon_filled(Points points, float radius) const {
    polygon_filled(std::span<const ui::Vec2>(points.begin(), points.size()), radius);
  }
  // A filled bar `width` wide with round ends, never thinner than 0.9 points.
  void line(float x0, float y0, float x1, float y1, float width) const;
  // Open strokes along a circular arc (at least 4 segments), an elliptical arc (at least
  // 6) and a cubic Bezier curve (at least 8); a closed ellipse outline (at least 12).
  void arc(float cx, float cy, float r, float start, float end, int segments) const;
  void ellipse_arc(float cx, float cy, float rx, float ry, float start, float end,
                   int segments) const;
  void ellipse(float cx, float cy, float rx, float ry, int segments) const;
  void bezier(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
              int segments) const;
  // Rounded rectangles: filled, outlined inside the edge, outlined centred on the edge.
  // The radius is rounded to whole points and limited to 0..127 points.
  void rect_filled(float x0, float y0, float x1, float y1, float radius) const;
  void rect_stroke(float x0, float y0, float x1, float y1, float radius) const;
  void rect_stroke_middle(float x0, float y0, float x1, float y1, float radius) const;
  // A filled disc of at least 0.75 points radius; a circle outline.
  void dot(float cx, float cy, float r) const;
  void circle(float cx, float cy, float r) const;
  // One open stroke through points already on the screen (points), with round caps
  // when the colour is opaque; nothing for fewer than 2 points.
  void stroke_path(std::vector<ui::Vec2> screen_points) const;

 private:
  IconCanvas(const ui::Painter& painter, ui::Vec2 origin, float scale, ui::Color32 colour);
  std::vector<ui::Vec2> mapped(std::span<const ui::Vec2> points) const;
  void closed_path(std::span<const ui::Vec2> points, float radius, bool filled) const;
  ui::CornerRadius corner(float radius) const;

  ui::Painter painter_;
  ui::Vec2 origin_;
  float scale_;
  ui::Stroke stroke_;
  ui::Color32 fill_;
};

// The ten group painters, in dispatch order: each draws the icon and answers true when
// the value is one of its group, and answers false otherwise.
bool paint_navigation_icon(Icon icon, const IconCanvas& c);  // 0..29
bool paint_layout_icon(Icon icon, const IconCanvas& c);      // 30..49
bool paint_file_icon(Icon icon, const IconCanvas& c);        // 50..73
bool paint_edit_icon(Icon icon, const IconCanvas& c);        // 74..99
bool paint_media_icon(Icon icon, const IconCanvas& c);       // 100..130
bool paint_status_icon(Icon icon, const IconCanvas& c);      // 131..152
bool paint_tech_icon(Icon icon, const IconCanvas& c);        // 153..176
bool paint_chart_icon(Icon icon, const IconCanvas& c);       // 177..194
bool paint_device_icon(Icon icon, const IconCanvas& c);      // 195..212
bool paint_social_icon(Icon icon, const IconCanvas& c);      // 213..229

}  // namespace ostrel
