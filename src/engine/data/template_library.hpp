#pragma once
// Level templates: the "templates" of loaded scene files (see scene_loader.hpp for their
// format), kept for the engine's life so that code can instance them at any time.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/engine.hpp"
#include "engine/core/math.hpp"

namespace zem {

// A level template: object data that can be instanced any number of times.
class Template {
 public:
  // dir: the folder relative paths inside it resolve from (its file's folder).
  Template(std::string name, std::string file, nlohmann::json data, std::string dir = ".")
      : name_(std::move(name)), file_(std::move(file)), dir_(std::move(dir)), data_(std::move(data)) {}
  const std::string& name() const { return name_; }
  const std::string& file() const { return file_; }
  const std::string& dir() const { return dir_; }
  const nlohmann::json& data() const { return data_; }
  // Replaces the object data (a level file read again, an edited room); instances built before
  // keep what they were built from. Check the data first: a later Instantiate refuses bad data.
  void SetData(nlohmann::json data) { data_ = std::move(data); }
  Vec3 position() const;  // the template root's own position
  Quat rotation() const;

 private:
  std::string name_, file_, dir_;
  nlohmann::json data_;
};

namespace data {

// Owns the templates of loaded files for the engine's life.
class SceneLibrary : public EngineSystem {
 public:
  // Templates of one loaded file by name: a template's own template references resolve
  // among the templates of its file.
  using TemplateSet = std::map<std::string, const Template*>;

  int Order() const override { return SystemOrder::kSceneLibrary; }

  // Keeps the templates of one file (set names each of them).
  void Add(std::vector<std::unique_ptr<Template>> templates, std::unique_ptr<TemplateSet> set);
  // The template of that name from the most recently loaded file that has one, or nullptr.
  const Template* FindTemplate(const std::string& name) const;
  // The templates of the file tpl came from, or nullptr for a template not kept here.
  const TemplateSet* SetOf(const Template& tpl) const;
  // The template kept here, to replace its data (Template::SetData), or nullptr for one that
  // is not kept here.
  Template* Editable(const Template& tpl);

 private:
  std::vector<std::unique_ptr<Template>> templates_;
  std::vector<std::unique_ptr<TemplateSet>> sets_;
  std::map<const Template*, const TemplateSet*> setOf_;
};

}  // namespace data
}  // namespace zem
