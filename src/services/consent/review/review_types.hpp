#pragma once
// Registers the review and feedback components with the scene registry (any number of times).
namespace zem::data {
class Registry;
}

void RegisterReviewTypes(zem::data::Registry& registry);
