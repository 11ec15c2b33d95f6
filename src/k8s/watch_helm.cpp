/*
 * Reduces the revisions of each release to one object for the UI. The book maps a release key to
 * its revisions in order of number, and the highest one stands for the release. release_list
 * rebuilds the book from a full list; release_apply and release_delete then change one revision at
 * a time and send only when the highest is touched.
 */
#include "k8s/watch_helm.hpp"

#include "k8s/virtual_kinds.hpp"

namespace tessaryn {

namespace {
// send_deleted finds its map entry by metadata.uid, so the revision's own uid is replaced by the
// one computed for the release. Missing or malformed metadata is replaced by a new object first.
void with_release_uid(const ReleaseRevisions& book, json::value& object) {
  if (!object.is_object()) return;
  auto uid = helm_release_uid(book.context, object);
  auto& meta = object.get_object()["metadata"];
  if (!meta.is_object()) meta = json::object{};
  meta.get_object()["uid"] = std::move(uid);
}

void store(ReleaseRevisions& book, json::value object, const ReleaseKey& key, std::int64_t revision) {
  book.revisions[key][revision] = std::move(object);
}
}  // namespace

void release_apply(ReleaseRevisions& book, Channel& channel, json::value object, UidMap& uid_map) {
  // Key and revision are read before store moves the object away.
  auto key = release_key(object);
  auto revision = release_revision(object);
  store(book, std::move(object), key, revision);
  if (book.revisions[key].rbegin()->first != revision) return;
  if (auto latest = latest_watched_release(book, key)) send_applied(channel, std::move(*latest), uid_map);
}

void release_delete(ReleaseRevisions& book, Channel& channel, json::value object, UidMap& uid_map) {
  auto key = release_key(object);
  auto revision = release_revision(object);
  auto it = book.revisions.find(key);
  if (it == book.revisions.end()) {
    with_release_uid(book, object);
    send_deleted(channel, std::move(object), uid_map);
    return;
  }
  // Taken before the erase, which could remove it. With revisions 1, 2 and 3, deleting 2 sends
  // nothing, while deleting 3 sends 2 as applied.
  auto highest = it->second.rbegin()->first;
  it->second.erase(revision);
  if (revision != highest) return;
  // An empty inner map must not stay in the book, because rbegin() above needs at least one
  // revision.
  if (it->second.empty()) {
    book.revisions.erase(it);
    with_release_uid(book, object);
    send_deleted(channel, std::move(object), uid_map);
    return;
  }
  if (auto latest = latest_watched_release(book, key)) send_applied(channel, std::move(*latest), uid_map);
}

std::vector<json::value> release_list(ReleaseRevisions& book, std::vector<json::value> objects) {
  book.revisions.clear();
  for (auto& o : objects) {
    auto key = release_key(o);
    auto revision = release_revision(o);
    store(book, std::move(o), key, revision);
  }
  std::vector<json::value> out;
  out.reserve(book.revisions.size());
  for (const auto& [key, revs] : book.revisions)
    if (auto latest = latest_watched_release(book, key)) out.push_back(std::move(*latest));
  return out;
}

}  // namespace tessaryn
