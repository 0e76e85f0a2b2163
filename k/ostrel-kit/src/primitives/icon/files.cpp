/*
 * Draws icons for files, folders, transfers and clipboards with fixed strokes on the 20-unit grid,
 * where y grows downward. A request enters at paint_file_icon, which passes its constant table to
 * paint_from; the matching row's painter then issues its calls on the canvas. Many painters start
 * with a shared outline such as page, folder or clipboard and lay a small mark over it, so moving
 * a shared outline shifts the ground under those marks. Painters hold no state between calls, and
 * an icon without a row draws nothing and yields false.
 */
#include "primitives/icon/motifs.h"

namespace ostrel {

using namespace icon_parts;

namespace {

void paint_folder(Icon, const IconCanvas& c) {
  folder(c);
}

// The back is an open line ending at (15.0, 8.6), on the top edge of the flap, so the flap closes
// the shape. The flap keeps one width, 11.8, at top and bottom; its top is shifted 2.6 to the
// right, which gives the slant.
void paint_folder_open(Icon, const IconCanvas& c) {
  c.polyline(
      {{3.0f, 15.6f}, {3.0f, 4.4f}, {7.6f, 4.4f}, {9.2f, 6.4f}, {15.0f, 6.4f}, {15.0f, 8.6f}},
      0.9f);
  c.polygon({{3.0f, 15.6f}, {5.6f, 8.6f}, {17.4f, 8.6f}, {14.8f, 15.6f}}, 0.8f);
}

void paint_folder_plus(Icon, const IconCanvas& c) {
  folder(c);
  // y 11.0 is the middle of the folder's body, which runs from 6.4 to 15.6 below the tab.
  plus(c, 10.0f, 11.0f, 2.3f);
}

void paint_file(Icon, const IconCanvas& c) {
  page(c);
}

void paint_file_text(Icon, const IconCanvas& c) {
  page(c);
  c.line(7.6f, 7.4f, 9.2f, 7.4f, 1.42f);
  c.line(7.6f, 10.4f, 12.4f, 10.4f, 1.42f);
  c.line(7.6f, 13.4f, 12.4f, 13.4f, 1.42f);
}

void paint_file_plus(Icon, const IconCanvas& c) {
  page(c);
  plus(c, 10.0f, 11.6f, 2.3f);
}

// The two brackets mirror each other about x 10, the middle of the page: 8.6 pairs with 11.4 and
// 6.8 with 13.2.
void paint_file_code(Icon, const IconCanvas& c) {
  page(c);
  c.polyline({{8.6f, 9.4f}, {6.8f, 11.6f}, {8.6f, 13.8f}}, 0.38f);
  c.polyline({{11.4f, 9.4f}, {13.2f, 11.6f}, {11.4f, 13.8f}}, 0.38f);
}

void paint_file_audio(Icon, const IconCanvas& c) {
  page(c);
  c.polyline({{9.8f, 13.6f}, {9.8f, 8.6f}, {12.4f, 9.6f}}, 0.38f);
  c.dot(8.5f, 13.7f, 1.4f);
}

void paint_file_image(Icon, const IconCanvas& c) {
  page(c);
  c.dot(8.4f, 9.0f, 1.1f);
  c.polyline({{5.6f, 15.6f}, {9.0f, 12.2f}, {11.0f, 14.2f}, {12.4f, 12.8f}, {14.6f, 15.0f}}, 0.38f);
}

void paint_file_archive(Icon, const IconCanvas& c) {
  page(c);
  // The dashes step down by 1.8 and alternate sides of x 9.4, where left and right ones meet, like
  // zipper teeth.
  c.line(8.2f, 4.6f, 9.4f, 4.6f, 1.42f);
  c.line(9.4f, 6.4f, 10.6f, 6.4f, 1.42f);
  c.line(8.2f, 8.2f, 9.4f, 8.2f, 1.42f);
  c.line(9.4f, 10.0f, 10.6f, 10.0f, 1.42f);
  c.rect_stroke_middle(8.0f, 11.8f, 11.0f, 14.8f, 0.8f);
}

void paint_file_check(Icon, const IconCanvas& c) {
  page(c);
  c.polyline({{7.2f, 11.8f}, {9.2f, 13.8f}, {12.8f, 10.0f}}, 0.38f);
}

void paint_download(Icon, const IconCanvas& c) {
  c.polyline({{3.4f, 12.6f}, {3.4f, 16.2f}, {16.6f, 16.2f}, {16.6f, 12.6f}}, 0.9f);
  c.line(10.0f, 3.6f, 10.0f, 12.4f, 1.42f);
  // The tip repeats the shaft's end point, so the two must move together. An angle of +pi/2 points
  // to larger y, which is down.
  arrow_head(c, {10.0f, 12.4f}, kPi / 2.0f);
}

void paint_upload(Icon, const IconCanvas& c) {
  // Same tray points as in paint_download; they are written out twice, so a change to one must be
  // made in the other to keep the pair alike.
  c.polyline({{3.4f, 12.6f}, {3.4f, 16.2f}, {16.6f, 16.2f}, {16.6f, 12.6f}}, 0.9f);
  c.line(10.0f, 12.8f, 10.0f, 4.0f, 1.42f);
  arrow_head(c, {10.0f, 4.0f}, -kPi / 2.0f);
}

// The page is drawn here as an open line because page() closes its outline. The left edge has a
// gap from y 8.4 to 13.6, centred on 11.0, and the arrow enters through it.
void paint_file_import(Icon, const IconCanvas& c) {
  c.polyline({{7.4f, 8.4f},
              {7.4f, 2.8f},
              {12.6f, 2.8f},
              {16.0f, 6.2f},
              {16.0f, 17.2f},
              {7.4f, 17.2f},
              {7.4f, 13.6f}},
             1.0f);
  c.polyline({{12.6f, 2.8f}, {12.6f, 6.2f}, {16.0f, 6.2f}}, 0.38f);
  c.line(3.0f, 11.0f, 11.4f, 11.0f, 1.42f);
  arrow_head(c, {11.4f, 11.0f}, 0.0f, 3.0f);
}

// Here the gap is in the right edge and the page sits further left, 4.0 to 12.6. The arrow points
// right as in paint_file_import, so the side of the gap tells the two icons apart.
void paint_file_export(Icon, const IconCanvas& c) {
  c.polyline({{12.6f, 8.4f},
              {12.6f, 6.2f},
              {9.2f, 2.8f},
              {4.0f, 2.8f},
              {4.0f, 17.2f},
              {12.6f, 17.2f},
              {12.6f, 13.6f}},
             1.0f);
  c.polyline({{9.2f, 2.8f}, {9.2f, 6.2f}, {12.6f, 6.2f}}, 0.38f);
  c.line(8.4f, 11.0f, 17.0f, 11.0f, 1.42f);
  arrow_head(c, {17.0f, 11.0f}, 0.0f, 3.0f);
}

void paint_save(Icon, const IconCanvas& c) {
  c.polygon({{3.4f, 3.4f}, {13.6f, 3.4f}, {16.6f, 6.4f}, {16.6f, 16.6f}, {3.4f, 16.6f}}, 1.2f);
  c.polyline({{6.6f, 3.4f}, {6.6f, 7.0f}, {12.4f, 7.0f}, {12.4f, 3.4f}}, 0.38f);
  c.polyline({{6.2f, 16.6f}, {6.2f, 11.0f}, {13.8f, 11.0f}, {13.8f, 16.6f}}, 0.6f);
}

void paint_archive(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(2.8f, 3.6f, 17.2f, 7.2f, 1.0f);
  // The open top of the box starts and ends at y 7.2, the lower edge of the lid, which closes it.
  c.polyline({{4.2f, 7.2f}, {4.2f, 16.4f}, {15.8f, 16.4f}, {15.8f, 7.2f}}, 1.0f);
  c.line(8.4f, 10.4f, 11.6f, 10.4f, 1.42f);
}

void paint_inbox(Icon, const IconCanvas& c) {
  c.polygon(
      {{3.0f, 11.0f}, {5.4f, 4.2f}, {14.6f, 4.2f}, {17.0f, 11.0f}, {17.0f, 15.8f}, {3.0f, 15.8f}},
      0.9f);
  // The lip begins and ends on the outline's corners at (3.0, 11.0) and (17.0, 11.0), and dips to
  // 13.0 between them.
  c.polyline(
      {{3.0f, 11.0f}, {7.0f, 11.0f}, {8.0f, 13.0f}, {12.0f, 13.0f}, {13.0f, 11.0f}, {17.0f, 11.0f}},
      0.38f);
}

void paint_clipboard(Icon, const IconCanvas& c) {
  clipboard(c);
}

void paint_clipboard_check(Icon, const IconCanvas& c) {
  clipboard(c);
  // The tick of paint_file_check moved up by 0.4.
  c.polyline({{7.2f, 11.4f}, {9.2f, 13.4f}, {12.8f, 9.6f}}, 0.38f);
}

// One continuous wire: straight runs joined by half turns, in drawing order. A pushed point ends a
// straight run exactly where the next arc begins, for instance (7.6, 5.6) = centre 9.6 minus
// radius 2.0. Arcs from 0 to pi pass through the bottom, those from pi to 2 pi through the top.
void paint_paperclip(Icon, const IconCanvas& c) {
  std::vector<ui::Vec2> p{{13.2f, 6.8f}, {13.2f, 13.2f}};
  append_arc(p, {10.4f, 13.2f}, 2.8f, 0.0f, kPi, 10);
  p.push_back({7.6f, 5.6f});
  append_arc(p, {9.6f, 5.6f}, 2.0f, kPi, 2.0f * kPi, 8);
  p.push_back({11.6f, 12.6f});
  append_arc(p, {10.4f, 12.6f}, 1.2f, 0.0f, kPi, 6);
  p.push_back({9.2f, 7.2f});
  c.polyline(p, 0.0f);
}

void paint_link_or_unlink(Icon icon, const IconCanvas& c) {
  const bool broken = icon == Icon::Unlink;
  // x where the arms of the left half end; the right half uses 20 - inner. Link leaves a gap from
  // 8.8 to 11.2, Unlink a wider one from 7.6 to 12.4.
  const float inner = broken ? 7.6f : 8.8f;
  std::vector<ui::Vec2> left{{inner, 6.6f}, {6.4f, 6.6f}};
  // The angle falls from -pi/2 to -1.5 pi so that the arc passes through -pi, the leftmost point
  // (3.0, 10.0). Ending at +pi/2 would reach the same end point but bulge to the right.
  append_arc(left, {6.4f, 10.0f}, 3.4f, -kPi / 2.0f, -1.5f * kPi, 12);
  left.push_back({inner, 13.4f});
  c.polyline(left, 0.0f);
  std::vector<ui::Vec2> right{{20.0f - inner, 6.6f}, {13.6f, 6.6f}};
  append_arc(right, {13.6f, 10.0f}, 3.4f, -kPi / 2.0f, kPi / 2.0f, 12);
  right.push_back({20.0f - inner, 13.4f});
  c.polyline(right, 0.0f);
  if (broken) {
    c.line(11.6f, 4.4f, 8.4f, 15.6f, 1.42f);
  } else {
    c.line(7.4f, 10.0f, 12.6f, 10.0f, 1.42f);
  }
}

void paint_bookmark(Icon, const IconCanvas& c) {
  c.polygon({{5.2f, 3.0f}, {14.8f, 3.0f}, {14.8f, 17.0f}, {10.0f, 13.6f}, {5.2f, 17.0f}}, 0.9f);
}

}  // namespace

// Returns false, with nothing drawn, for an icon outside this group. Link and Unlink share a
// painter, which tells them apart by the icon paint_from hands on.
bool paint_file_icon(Icon icon, const IconCanvas& c) {
  static constexpr IconPainter kPainters[] = {
      {Icon::Folder, paint_folder},          {Icon::FolderOpen, paint_folder_open},
      {Icon::FolderPlus, paint_folder_plus}, {Icon::File, paint_file},
      {Icon::FileText, paint_file_text},     {Icon::FilePlus, paint_file_plus},
      {Icon::FileCode, paint_file_code},     {Icon::FileAudio, paint_file_audio},
      {Icon::FileImage, paint_file_image},   {Icon::FileArchive, paint_file_archive},
      {Icon::FileCheck, paint_file_check},   {Icon::Download, paint_download},
      {Icon::Upload, paint_upload},          {Icon::FileImport, paint_file_import},
      {Icon::FileExport, paint_file_export}, {Icon::Save, paint_save},
      {Icon::Archive, paint_archive},        {Icon::Inbox, paint_inbox},
      {Icon::Clipboard, paint_clipboard},    {Icon::ClipboardCheck, paint_clipboard_check},
      {Icon::Paperclip, paint_paperclip},    {Icon::Link, paint_link_or_unlink},
      {Icon::Unlink, paint_link_or_unlink},  {Icon::Bookmark, paint_bookmark},
  };
  return paint_from(kPainters, icon, c);
}

}  // namespace ostrel
