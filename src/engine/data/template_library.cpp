/*
 * Reads a template root's placement from its JSON and keeps the templates of loaded files, with
 * one name map per file. Add fills the owned templates, the owned maps and an index from template
 * address to map together, so SetOf and Editable identify a template by address, not by name.
 */
#include "engine/data/template_library.hpp"

#include "engine/data/registry.hpp"

namespace zem {

Vec3 Template::position() const {
  Vec3 p(0, 0, 0);
  std::string ignored;
  if (data_.is_object() && data_.contains("position")) data::detail::Read(data_["position"], p, ignored);
  return p;
}

Quat Template::rotation() const {
  Quat q(1, 0, 0, 0);
  std::string ignored;
  if (data_.is_object() && data_.contains("rotation")) data::detail::Read(data_["rotation"], q, ignored);
  return q;
}

namespace data {

void SceneLibrary::Add(std::vector<std::unique_ptr<Template>> templates, std::unique_ptr<TemplateSet> set) {
  for (auto& t : templates) {
    // Indexed before the move, after which t.get() would be null.
    setOf_[t.get()] = set.get();
    templates_.push_back(std::move(t));
  }
  sets_.push_back(std::move(set));
}

const Template* SceneLibrary::FindTemplate(const std::string& name) const {
  // Newest file first: when two files both name "door", the one added last wins.
  for (auto it = sets_.rbegin(); it != sets_.rend(); ++it) {
    auto found = (*it)->find(name);
    if (found != (*it)->end()) return found->second;
  }
  return nullptr;
}

const SceneLibrary::TemplateSet* SceneLibrary::SetOf(const Template& tpl) const {
  auto it = setOf_.find(&tpl);
  return it == setOf_.end() ? nullptr : it->second;
}

Template* SceneLibrary::Editable(const Template& tpl) {
  for (auto& t : templates_)
    if (t.get() == &tpl) return t.get();
  return nullptr;
}

}  // namespace data
}  // namespace zem
