// Contact begin: gathered from Bullet's manifolds after each step, delivered after that.
#include "engine/core/object.hpp"
#include "engine/physics/physics_internal.hpp"

namespace zem {

void PhysicsWorld::Impl::GatherContacts() {
  stepPairs.clear();
  stepIndex.clear();
  const int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int points = m->getNumContacts();
    if (points == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    for (int k = 0; k < points; ++k) {
      const btManifoldPoint& pt = m->getContactPoint(k);
      Collider* c0 = phys::ColliderOf(o0, pt.m_index0);
      Collider* c1 = phys::ColliderOf(o1, pt.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      phys::PairKey key(c0, c1);
      bool penetrating = pt.getDistance() <= 0;
      auto [it, added] = stepIndex.try_emplace(key, stepPairs.size());
      if (added)
        stepPairs.push_back({c0, c1, penetrating});
      else if (penetrating)
        stepPairs[it->second].penetrating = true;
    }
  }
  // A pair starts touching at its first penetrating point and stays touching while Bullet
  // keeps any point for it, so a resting contact that hovers around zero fires once.
  nextTouching.clear();
  deliveries.clear();
  for (const StepPair& p : stepPairs) {
    phys::PairKey key(p.a, p.b);
    bool was = touching.count(key) > 0;
    if (!p.penetrating && !was) continue;
    nextTouching.insert(key);
    if (!was) deliveries.push_back({p.a, p.b, p.a->impl_->body, p.b->impl_->body});
  }
  touching.swap(nextTouching);
}

void PhysicsWorld::Impl::DeliverContacts() {
  // Handlers may move, disable or destroy anything: every delivery re-checks its pair,
  // which Scrub clears when a collider or body leaves the world.
  for (std::size_t i = 0; i < deliveries.size(); ++i) {
    for (int side = 0; side < 2; ++side) {
      for (int target = 0; target < 2; ++target) {
        if (i >= deliveries.size() || !deliveries[i].a) break;
        const Delivery& d = deliveries[i];
        Collider* self = side == 0 ? d.a : d.b;
        Collider* other = side == 0 ? d.b : d.a;
        Object* receiver = &self->object();
        if (target == 1) {
          Rigidbody* rb = side == 0 ? d.bodyA : d.bodyB;
          if (!rb || &rb->object() == receiver) break;
          receiver = &rb->object();
        }
        Contact contact{other, &other->object()};
        for (std::size_t k = 0; k < receiver->components().size(); ++k) {
          if (i >= deliveries.size() || !deliveries[i].a) break;
          if (!receiver->IsAlive() || !receiver->activeInHierarchy()) break;
          Component* comp = receiver->components()[k].get();
          if (comp->isActiveAndEnabled()) comp->OnContactBegin(contact);
        }
      }
    }
  }
  deliveries.clear();
}

void PhysicsWorld::Impl::Scrub(const Collider* c) {
  for (Delivery& d : deliveries)
    if (d.a == c || d.b == c) d.a = d.b = nullptr;
}

void PhysicsWorld::Impl::Scrub(const Rigidbody* rb) {
  for (Delivery& d : deliveries) {
    if (d.bodyA == rb) d.bodyA = nullptr;
    if (d.bodyB == rb) d.bodyB = nullptr;
  }
}

}  // namespace zem
