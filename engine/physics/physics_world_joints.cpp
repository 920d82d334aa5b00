// Joints between bodies, or a body and the world, and their breaking.
#include "engine/physics/physics_world_impl.h"

namespace wt {

// Only unregisters the constraint and keeps the object, so AddJointToWorld can put it back later.
// The inWorld check makes a second call harmless.
void PhysicsWorld::Impl::RemoveJointFromWorld(JointRec& j) {
    if (j.constraint && j.inWorld) {
        world->removeConstraint(j.constraint.get());
        j.inWorld = false;
    }
}

void PhysicsWorld::Impl::BuildConstraint(uint32_t ji) {
    JointRec& j = joints.At(ji);
    // The world holds a raw pointer to the constraint, so it must be taken out before the reset
    // frees it.
    RemoveJointFromWorld(j);
    j.constraint.reset();
    BodyRec& a = bodies.At(j.bodyA);
    // Joint frames are stored relative to the body's frame, but the library measures from the
    // centre of mass. With com at (0, 1, 0), an anchor at (0, 1.5, 0) becomes (0, 0.5, 0).
    btTransform comA(btQuaternion::getIdentity(), -ToBt(a.com));
    // Without a second body the joint holds to the library's shared fixed body, and the identity
    // comB leaves frameB in world coordinates.
    btRigidBody* rbB = &btTypedConstraint::getFixedBody();
    btTransform comB = btTransform::getIdentity();
    if (j.bodyB != kNone) {
        BodyRec& b = bodies.At(j.bodyB);
        rbB = b.rb.get();
        comB.setOrigin(-ToBt(b.com));
    }
    j.constraint = std::make_unique<btGeneric6DofSpring2Constraint>(*a.rb, *rbB, comA * j.frameA, comB * j.frameB,
                                                                    RO_XYZ);
    const JointDesc& d = j.desc;
    auto lin = [&](JointMotion m, float& lo, float& hi) {
        // A negative limit counts by its size, and one that is not finite counts as zero, which
        // leaves a limited axis no travel.
        float l = std::fabs(IsFinite(d.linearLimit) ? d.linearLimit : 0.0f);
        if (m == JointMotion::Locked) {
            lo = hi = 0.0f;
        } else if (m == JointMotion::Limited) {
            lo = -l;
            hi = l;
        } else {
            // A lower limit above the upper one is how the library marks an axis as free; equal
            // limits lock it.
            lo = 1.0f;
            hi = -1.0f;
        }
    };
    btVector3 llo, lhi;
    for (int i = 0; i < 3; ++i) {
        JointMotion m = i == 0 ? d.xMotion : (i == 1 ? d.yMotion : d.zMotion);
        float lo, hi;
        lin(m, lo, hi);
        llo[i] = lo;
        lhi[i] = hi;
    }
    j.constraint->setLinearLowerLimit(llo);
    j.constraint->setLinearUpperLimit(lhi);
    auto ang = [](JointMotion m, float lo, float hi, float& outLo, float& outHi) {
        if (m == JointMotion::Locked) {
            outLo = outHi = 0.0f;
        } else if (m == JointMotion::Limited) {
            // Limits given in the wrong order are swapped here, since a reversed range would free
            // the axis instead of limiting it.
            outLo = std::min(lo, hi) * kDeg2Rad;
            outHi = std::max(lo, hi) * kDeg2Rad;
        } else {
            outLo = 1.0f;
            outHi = -1.0f;
        }
    };
    auto fin = [](float v, float dflt) { return IsFinite(v) ? v : dflt; };
    // Y is the middle axis of the XYZ rotation order, where angles are only distinct within 90
    // degrees either way, so it stops at 89: a limit of 120 becomes -89 to 89.
    float yl = std::min(std::fabs(fin(d.angularYLimit, 45.0f)), 89.0f);
    float zl = std::min(std::fabs(fin(d.angularZLimit, 45.0f)), 180.0f);
    float lo[3], hi[3];
    ang(d.angularXMotion, std::max(fin(d.lowAngularXLimit, -45.0f), -180.0f),
        std::min(fin(d.highAngularXLimit, 45.0f), 180.0f), lo[0], hi[0]);
    ang(d.angularYMotion, -yl, yl, lo[1], hi[1]);
    ang(d.angularZMotion, -zl, zl, lo[2], hi[2]);
    j.constraint->setAngularLowerLimit(btVector3(lo[0], lo[1], lo[2]));
    j.constraint->setAngularUpperLimit(btVector3(hi[0], hi[1], hi[2]));
    j.constraint->setUserConstraintPtr(nullptr);
    // Stores the joint's slot index, so the record can be found from the library's constraint.
    j.constraint->setUserConstraintId(int(ji));
    UpdateBreakThreshold(j);
    AddJointToWorld(ji);
}

// The library breaks on impulse, not force, so the smaller of the two limits is multiplied by the
// step length: force 500, torque 800 and a 0.02 step give 10. The result holds only for that step
// length and must be refreshed when lastDt changes.
void PhysicsWorld::Impl::UpdateBreakThreshold(JointRec& j) {
    if (!j.constraint) return;
    float limit = std::min(j.desc.breakForce, j.desc.breakTorque);
    // Written as a negated comparison so that NaN also lands here; a NaN, negative or infinite
    // limit never breaks.
    if (!(limit >= 0.0f) || std::isinf(limit)) {
        j.constraint->setBreakingImpulseThreshold(SIMD_INFINITY);
    } else {
        j.constraint->setBreakingImpulseThreshold(limit * lastDt);
    }
}

void PhysicsWorld::Impl::AddJointToWorld(uint32_t ji) {
    JointRec& j = joints.At(ji);
    // Refusing is not an error: the constraint stays built and can be added by a later call once
    // its bodies are in the world. A broken joint stays out.
    if (!j.constraint || j.inWorld || j.broken) return;
    const BodyRec& a = bodies.At(j.bodyA);
    if (!a.inWorld) return;
    if (j.bodyB != kNone && !bodies.At(j.bodyB).inWorld) return;
    // The library's flag turns collision between the linked bodies off, hence the negation.
    world->addConstraint(j.constraint.get(), !j.desc.enableCollision);
    j.inWorld = true;
}

// Constraints have the centre of mass built into their frames and refer to the rigid bodies
// directly, so a change to either means building them anew.
void PhysicsWorld::Impl::RebuildJointFrames(uint32_t bi) {
    BodyRec& b = bodies.At(bi);
    for (uint32_t ji : b.joints)
        if (joints.At(ji).constraint) BuildConstraint(ji);
}

void PhysicsWorld::Impl::DestroyJointAt(uint32_t ji) {
    JointRec& j = joints.At(ji);
    RemoveJointFromWorld(j);
    j.constraint.reset();
    // Slots are reused, so an index left in a body's list could later point at an unrelated joint.
    if (j.bodyA != kNone && bodies.Alive(j.bodyA)) std::erase(bodies.At(j.bodyA).joints, ji);
    if (j.bodyB != kNone && bodies.Alive(j.bodyB)) std::erase(bodies.At(j.bodyB).joints, ji);
    joints.Remove(ji);
}

// ------------------------------------------------------------------- joints

JointHandle PhysicsWorld::CreateJoint(const JointDesc& desc) {
    // Every check runs before anything is stored, so a refused joint leaves no trace in the bodies
    // or the slots.
    BodyRec* a = impl_->bodies.Get(desc.body);
    if (!a) {
        impl_->Error("joint needs a live body");
        return {};
    }
    BodyRec* b = nullptr;
    if (desc.connectedBody) {
        b = impl_->bodies.Get(desc.connectedBody);
        if (!b) {
            impl_->Error("joint connected to a body that no longer exists");
            return {};
        }
        if (b == a) {
            impl_->Error("joint connects a body to itself");
            return {};
        }
    }
    if (!IsFinite(desc.anchor) || !IsFinite(desc.axis) || !IsFinite(desc.secondaryAxis) ||
        !IsFinite(desc.connectedAnchor)) {
        impl_->Error("joint anchors and axes must be finite");
        return {};
    }
    JointRec rec;
    rec.desc = desc;
    rec.bodyA = desc.body.index;
    rec.bodyB = b ? desc.connectedBody.index : kNone;

    // Joint frame in A: x along axis, y along the secondary axis.
    Vec3 x = desc.axis.Normalized();
    // A unit vector has squared length 1, so anything under 0.5 is an axis that could not be
    // normalized.
    if (x.SqrLength() < 0.5f) x = Vec3::Right();
    Vec3 z = Cross(x, desc.secondaryAxis).Normalized();
    // A secondary axis parallel to x gives no cross product, so another direction stands in: Up,
    // or Forward when x is itself nearly vertical.
    if (z.SqrLength() < 0.5f) z = Cross(x, std::fabs(x.y) < 0.9f ? Vec3::Up() : Vec3::Forward()).Normalized();
    Vec3 y = Cross(z, x);
    // The constructor takes rows, so x, y and z end up as the columns.
    btMatrix3x3 basis(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
    rec.frameA = btTransform(basis, ToBt(desc.anchor));

    btTransform frameAWorld = impl_->BodyFrame(*a) * rec.frameA;
    btTransform bFrame = b ? impl_->BodyFrame(*b) : btTransform::getIdentity();
    // With B unrotated at (2, 0, 0) and the anchor at world (3, 1, 0), the origin seen from B is
    // (1, 1, 0).
    btTransform rel = bFrame.inverse() * frameAWorld;  // A's joint frame seen from B now
    if (desc.autoConfigureConnectedAnchor) {
        rec.desc.connectedAnchor = FromBt(rel.getOrigin());
    }
    // The rotation comes from the current pose even when the anchor is given, so the joint's
    // angles start at zero and its limits count from how the bodies stand now.
    rec.frameB = btTransform(rel.getBasis(), ToBt(rec.desc.connectedAnchor));

    JointHandle h = impl_->joints.Add<JointHandle>(std::move(rec));
    // Both bodies list the joint, so a rebuild of either one reaches it through
    // RebuildJointFrames.
    a->joints.push_back(h.index);
    if (b) b->joints.push_back(h.index);
    impl_->BuildConstraint(h.index);
    return h;
}

void PhysicsWorld::DestroyJoint(JointHandle joint) {
    // A stale handle fails the generation check, so destroying a joint twice does nothing.
    if (!impl_->joints.Get(joint)) return;
    impl_->DestroyJointAt(joint.index);
}

bool PhysicsWorld::IsAlive(JointHandle joint) const { return impl_->joints.Get(joint) != nullptr; }

Vec3 PhysicsWorld::JointConnectedAnchor(JointHandle joint) const {
    const JointRec* j = impl_->joints.Get(joint);
    // After automatic configuration this is the computed anchor, not the one passed in.
    return j ? j->desc.connectedAnchor : Vec3{};
}

bool PhysicsWorld::JointBroken(JointHandle joint) const {
    const JointRec* j = impl_->joints.Get(joint);
    // False also for a dead handle, so use IsAlive to tell a destroyed joint from an intact one.
    return j && j->broken;
}

void* PhysicsWorld::JointUserData(JointHandle joint) const {
    const JointRec* j = impl_->joints.Get(joint);
    return j ? j->desc.userData : nullptr;
}

}  // namespace wt
