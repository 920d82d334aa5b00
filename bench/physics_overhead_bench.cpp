// What the engine adds to the physics: one world built twice in one process, once on bare
// Bullet and once through the engine (headless, with its components and the real car), and
// the cost of one 0.02 s step of each. Target: the engine's step at most 1.5x the bare one.
//
// The world: a 1 km x 1 km ground of 50 x 50 cells of 20 m and 400 box buildings as one static
// triangle mesh, 40 walking upright boxes (0.8 x 1.8 x 0.8 m, 75 kg, rotation locked) and a
// 1,500 kg car circling on the plaza where the avenues cross. The bare car is a box held up by
// four ray casts with springs; the engine's car is the Car1 template with its four wheels.
//
// Prints the median time per step of each side over several rounds, and their ratio. Also
// prints the engine's world step alone (no components synced), to tell the two apart.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/prefs.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_service.h"
#include "engine/physics/rigidbody.h"
#include "game/vehicle/driver_input.h"

using namespace wt;

namespace {

constexpr float kDt = 0.02f;
constexpr int kWalkers = 40;
constexpr float kCarMass = 1500.0f;
constexpr int kWarmSteps = 150;  // settle, and get the car moving
constexpr int kRoundSteps = 500;
constexpr int kRounds = 7;

void BuildCity(std::vector<Vec3>& v, std::vector<uint32_t>& idx) {
    auto quad = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
        uint32_t base = static_cast<uint32_t>(v.size());
        v.insert(v.end(), {a, b, c, d});
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    };
    for (int i = 0; i < 50; ++i)
        for (int j = 0; j < 50; ++j) {
            float x0 = -500 + i * 20.0f, z0 = -500 + j * 20.0f;
            quad({x0, 0, z0}, {x0, 0, z0 + 20}, {x0 + 20, 0, z0 + 20}, {x0 + 20, 0, z0});
        }
    // 21 x 21 blocks less the two avenues through the middle: 400 buildings.
    int built = 0;
    for (int i = 0; i < 21; ++i)
        for (int j = 0; j < 21; ++j) {
            if (i == 10 || j == 10) continue;
            float x0 = (i - 10) * 46.0f - 14, z0 = (j - 10) * 46.0f - 14, s = 28;
            float h = 10.0f + ((i * 7 + j * 3) % 5) * 8;
            Vec3 p[8] = {{x0, 0, z0}, {x0 + s, 0, z0}, {x0 + s, 0, z0 + s}, {x0, 0, z0 + s},
                         {x0, h, z0}, {x0 + s, h, z0}, {x0 + s, h, z0 + s}, {x0, h, z0 + s}};
            quad(p[0], p[4], p[5], p[1]);
            quad(p[1], p[5], p[6], p[2]);
            quad(p[2], p[6], p[7], p[3]);
            quad(p[3], p[7], p[4], p[0]);
            quad(p[4], p[7], p[6], p[5]);
            ++built;
        }
    if (built != 400) std::fprintf(stderr, "city has %d buildings, not 400\n", built);
}

// Walkers stand in rows along the north avenue and pace back and forth across it.
Vec3 WalkerStart(int i) { return {-6.0f + (i % 8) * 1.7f, 0.9f, 120.0f + (i / 8) * 3.0f}; }
Vec3 WalkerVelocity(int i, uint64_t step) {
    const float dir = ((step / 150 + i) % 2) ? 1.0f : -1.0f;  // turn every 3 s
    return {1.4f * dir, 0, 0};
}

template <class F>
double RoundMicros(F&& step) {
    auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < kRoundSteps; ++s) step();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / kRoundSteps;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ---- bare Bullet ------------------------------------------------------------------------------

struct BareWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    std::vector<btScalar> verts;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> cityShape;
    std::unique_ptr<btCollisionObject> city;

    btBoxShape walkerShape{btVector3(0.4f, 0.9f, 0.4f)};
    std::vector<std::unique_ptr<btRigidBody>> walkers;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;

    btBoxShape carShape{btVector3(0.9f, 0.6f, 2.2f)};
    std::unique_ptr<btRigidBody> car;
    uint64_t steps = 0;

    BareWorld() {
        world.setGravity(btVector3(0, -9.81f, 0));
        std::vector<Vec3> v;
        std::vector<uint32_t> idx;
        BuildCity(v, idx);
        for (Vec3 p : v) verts.insert(verts.end(), {p.x, p.y, p.z});
        indices.assign(idx.begin(), idx.end());
        btIndexedMesh m;
        m.m_numTriangles = int(indices.size() / 3);
        m.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices.data());
        m.m_triangleIndexStride = 3 * sizeof(int);
        m.m_numVertices = int(v.size());
        m.m_vertexBase = reinterpret_cast<const unsigned char*>(verts.data());
        m.m_vertexStride = 3 * sizeof(btScalar);
        array = std::make_unique<btTriangleIndexVertexArray>();
        array->addIndexedMesh(m, PHY_INTEGER);
        cityShape = std::make_unique<btBvhTriangleMeshShape>(array.get(), true);
        city = std::make_unique<btCollisionObject>();
        city->setCollisionShape(cityShape.get());
        world.addCollisionObject(city.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter & ~btBroadphaseProxy::StaticFilter);

        btVector3 inertia;
        walkerShape.calculateLocalInertia(75.0f, inertia);
        for (int i = 0; i < kWalkers; ++i) {
            Vec3 p = WalkerStart(i);
            states.push_back(std::make_unique<btDefaultMotionState>(
                btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z))));
            btRigidBody::btRigidBodyConstructionInfo info(75.0f, states.back().get(), &walkerShape, inertia);
            auto rb = std::make_unique<btRigidBody>(info);
            rb->setAngularFactor(0.0f);
            rb->setSleepingThresholds(0.05f, 0.05f);
            world.addRigidBody(rb.get());
            walkers.push_back(std::move(rb));
        }

        carShape.calculateLocalInertia(kCarMass, inertia);
        states.push_back(std::make_unique<btDefaultMotionState>(
            btTransform(btQuaternion::getIdentity(), btVector3(-3, 1.0f, 2))));
        btRigidBody::btRigidBodyConstructionInfo info(kCarMass, states.back().get(), &carShape, inertia);
        car = std::make_unique<btRigidBody>(info);
        car->setDamping(0.03f, 0.6f);
        car->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(car.get());
    }

    ~BareWorld() {
        world.removeRigidBody(car.get());
        for (auto& w : walkers) world.removeRigidBody(w.get());
        world.removeCollisionObject(city.get());
    }

    // Four ray-cast wheels: spring and damper along the ground normal, sideways grip, drive on
    // the rear pair and a steered front pair, so the car circles as the engine's does.
    void CarForces() {
        const btTransform t = car->getWorldTransform();
        const btVector3 up = t.getBasis() * btVector3(0, 1, 0);
        const btVector3 fwd = t.getBasis() * btVector3(0, 0, 1);
        const btVector3 right = t.getBasis() * btVector3(1, 0, 0);
        const btVector3 mounts[4] = {{-0.8f, -0.3f, 1.4f}, {0.8f, -0.3f, 1.4f}, {-0.8f, -0.3f, -1.4f},
                                     {0.8f, -0.3f, -1.4f}};
        const float rest = 0.55f, spring = 36000.0f, damper = 3400.0f;
        const float steer = 0.35f;  // rad
        for (int w = 0; w < 4; ++w) {
            const btVector3 from = t * mounts[w];
            const btVector3 to = from - up * rest;
            btCollisionWorld::ClosestRayResultCallback ray(from, to);
            world.rayTest(from, to, ray);
            if (!ray.hasHit()) continue;
            const btVector3 rel = ray.m_hitPointWorld - car->getCenterOfMassPosition();
            const btVector3 pv = car->getVelocityInLocalPoint(rel);
            const float compression = rest * (1.0f - float(ray.m_closestHitFraction));
            const float load = std::max(0.0f, spring * compression - damper * float(pv.dot(up)));
            btVector3 force = ray.m_hitNormalWorld * load;
            btVector3 wf = fwd, wr = right;
            if (w < 2) {
                wf = fwd * std::cos(steer) + right * std::sin(steer);
                wr = right * std::cos(steer) - fwd * std::sin(steer);
            }
            const float grip = std::clamp(-float(pv.dot(wr)) * 4000.0f, -load, load);
            force += wr * grip;
            if (w >= 2) force += wf * std::min(1500.0f, 0.6f * load);
            car->applyForce(force, rel);
        }
    }

    void Step() {
        for (int i = 0; i < kWalkers; ++i) {
            btRigidBody& rb = *walkers[size_t(i)];
            Vec3 v = WalkerVelocity(i, steps);
            rb.setLinearVelocity(btVector3(v.x, rb.getLinearVelocity().y(), v.z));
            rb.activate();
        }
        CarForces();
        world.stepSimulation(kDt, 0);
        ++steps;
    }
};

// ---- the engine ------------------------------------------------------------------------------

class Walker : public Behaviour {
    WT_COMPONENT(Walker)
public:
    int index = 0;
    Rigidbody* body = nullptr;
    void Awake() override { body = GetComponent<Rigidbody>(); }
    void FixedUpdate() override {
        Vec3 v = WalkerVelocity(index, PhysicsService::Current()->stepCount());
        body->SetVelocity({v.x, body->velocity().y, v.z});
    }
};
WT_REGISTER(Walker, Behaviour) {}

}  // namespace

// "bare" or "engine" runs one side only (for a profiler); no argument runs both, their rounds
// taking turns so that a busy machine weighs on both alike.
int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    const bool runBare = only != "engine", runEngine = only != "bare";

    std::unique_ptr<BareWorld> bareWorld;
    if (runBare) {
        bareWorld = std::make_unique<BareWorld>();
        for (int i = 0; i < kWarmSteps; ++i) bareWorld->Step();
    }

    Engine engine;
    GameObject* city = engine.CreateObject("City");
    city->SetActive(false);  // enabled once it has its mesh
    std::vector<Vec3> verts;
    std::vector<uint32_t> idx;
    BuildCity(verts, idx);
    city->AddComponent<MeshCollider>()->SetMesh(std::move(verts), std::move(idx));
    city->SetActive(true);
    std::vector<Rigidbody*> walkers;
    for (int i = 0; i < kWalkers; ++i) {
        GameObject* g = engine.CreateObject("Walker" + std::to_string(i));
        g->transform()->SetPosition(WalkerStart(i));
        g->AddComponent<BoxCollider>()->size = {0.8f, 1.8f, 0.8f};
        auto* rb = g->AddComponent<Rigidbody>();
        rb->mass = 75;
        rb->constraints = RigidbodyConstraints::FreezeRotation;
        g->AddComponent<Walker>()->index = i;
        walkers.push_back(rb);
    }
    GameObject* car = engine.Instantiate(TemplateRef{"Car1"}, Vec3{-3, 0.2f, 2}, Quat::Identity());
    Rigidbody* carBody = car ? car->GetComponent<Rigidbody>() : nullptr;
    if (!carBody) {
        std::fprintf(stderr, "the Car1 template did not load\n");
        return 1;
    }
    carBody->mass = kCarMass;
    engine.prefs().SetInt("cControls", 1);  // the joystick scheme reads the "Vertical" axis
    engine.CreateObject("DriverInput")->AddComponent<game::DriverInput>();
    Input::State().SetAxisSource("Vertical", "bench", 0.35f);
    Input::State().SetAxisSource("Horizontal", "bench", 1.0f);  // circles on the plaza
    if (runEngine)
        for (int i = 0; i < kWarmSteps; ++i) engine.Step(kDt);  // one fixed step a frame

    std::vector<double> bareRounds, frameRounds;
    const uint64_t before = PhysicsService::Current()->stepCount();
    for (int r = 0; r < kRounds; ++r) {
        if (runBare) bareRounds.push_back(RoundMicros([&] { bareWorld->Step(); }));
        if (runEngine) frameRounds.push_back(RoundMicros([&] { engine.Step(kDt); }));
    }
    const double bare = Median(bareRounds), frame = Median(frameRounds);
    if (runBare) {
        btVector3 p = bareWorld->car->getCenterOfMassPosition();
        std::printf("bare Bullet step:          %8.1f us  (car at %.1f %.2f %.1f)\n", bare, p.x(), p.y(), p.z());
    }
    if (!runEngine) return 0;
    const uint64_t stepsPerFrame = (PhysicsService::Current()->stepCount() - before) / (kRounds * kRoundSteps);
    const Vec3 carAt = carBody->position();
    std::printf("engine frame, one step:    %8.1f us  (car at %.4f %.4f %.4f, %.4f m/s; %llu step a frame)\n",
                frame, carAt.x, carAt.y, carAt.z, carBody->velocity().Length(), (unsigned long long)stepsPerFrame);

    // Last, as it leaves the components behind the world: the world's own step, the walkers
    // still pacing and the car's wheels keeping their last inputs.
    PhysicsWorld& world = PhysicsService::Current()->world();
    std::vector<double> worldRounds;
    for (int r = 0; r < kRounds; ++r)
        worldRounds.push_back(RoundMicros([&] {
            for (int i = 0; i < kWalkers; ++i) {
                const BodyHandle h = walkers[size_t(i)]->handle();
                const Vec3 v = WalkerVelocity(i, world.StepCount());
                world.SetVelocity(h, {v.x, world.Velocity(h).y, v.z});
            }
            world.Step(kDt);
        }));
    const double worldOnly = Median(worldRounds);
    std::printf("engine world step alone:   %8.1f us\n", worldOnly);
    if (runBare) {
        std::printf("ratio engine/bare:         %8.2f  (target <= 1.50)\n", frame / bare);
        std::printf("ratio engine world/bare:   %8.2f\n", worldOnly / bare);
    }
    std::fflush(stdout);
    return 0;
}
