#!/usr/bin/env python3
"""The include check against a small tree with one fault of each kind."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

# path -> the lines of the file
TREE = {
    "engine/core/loop.h": [],
    "engine/display/sprite.h": ['#include "engine/core/loop.h"'],
    "engine/physics/world.h": ['#include "engine/core/loop.h"'],
    "engine/scene/scene.h": ['#include "engine/display/sprite.h"'],
    "game/shell/app.h": ['#include "engine/scene/scene.h"', '#include "log.h"'],
    "game/shell/log.h": [],
    "game/table/view/table_scene.h": ['#include "game/shell/app.h"', '#include "engine/physics/world.h"'],
    "game/modes/rules/bot.h": [],
    "game/protocol/names.h": [],  # a folder without a rank, included by nobody
    "game/modes/practice/practice.h": ['#include "game/table/view/table_scene.h"'],
    "game/screens/menu.h": ['#include "game/modes/practice/practice.h"', "#include <vector>"],
    "game/app/main.cpp": ['#include "game/screens/menu.h"', '#include "engine/display/sprite.h"'],
    "server/common/log.h": [],
    "server/game/storage.h": ['#include "common/log.h"'],
    "server/game/game_server.cpp": ['#include "storage.h"', '#include "game/storage.h"'],
    "tools/solver/solver.cpp": ['#include "game/modes/rules/bot.h"', '#include "engine/physics/world.h"'],
    "tests/anything/test.cpp": ['#include "server/common/log.h"', "#include <SDL.h>"],
}

# Each fault: (path, lines) added to the tree, and the reason reported.
FAULTS = [
    ("engine/core/clock.h", ['#include "game/shell/app.h"'], "engine/ may not include game/"),
    ("engine/physics/body.h", ['#include "engine/display/sprite.h"'], "engine/physics may not include engine/display"),
    ("engine/display/image.h", ['#include "engine/scene/scene.h"'], "engine/display may not include engine/scene"),
    ("game/modes/arcade_scenes/level.h", ['#include "game/screens/menu.h"'], "game/modes may not include game/screens"),
    ("game/online/match/scene.h", ['#include "game/app/main.cpp"'], "game/online may not include game/app"),
    ("game/shell/kit.h", ['#include "game/table/view/table_scene.h"'], "game/shell may not include game/table"),
    ("game/online/client/client.h", ['#include "server/common/log.h"'], "game/ may not include server/"),
    ("game/table/sim/table.h", ['#include "engine/display/sprite.h"'],
     "display-free code includes only engine/core and engine/physics"),
    ("game/table/sim/other.h", ['#include "game/modes/rules/bot.h"'], "game/table may not include game/modes"),
    ("tools/selfplay/run.cpp", ['#include "engine/scene/scene.h"'],
     "display-free code includes only engine/core and engine/physics"),
    ("tools/soak/main.cpp", ['#include "server/common/log.h"'], "tools/ may not include server/"),
    ("server/relay/relay.cpp", ['#include "engine/core/loop.h"'], "server/ may not include engine/"),
    ("game/table/view/mask.cpp", ["#include <SDL.h>"], "SDL is included under engine/ only"),
    ("game/online/promo/icon.cpp", ["#  include <SDL2/SDL_image.h>"], "SDL is included under engine/ only"),
    ("server/game/png.cpp", ["#include <SDL_image.h>"], "SDL is included under engine/ only"),
    ("game/shell/typo.h", ['#include "game/shell/nope.h"'], "no such file in the repository"),
    ("engine/web/socket.h", ['#include "engine/core/loop.h"'], "engine/web has no place in the stack: rank it in check_layers.py"),
    ("game/shell/names.h", ['#include "game/protocol/names.h"'],
     "game/protocol has no place in the stack: rank it in check_layers.py"),
]


def write(root, tree):
    for path, lines in tree.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write("#pragma once\n" + "".join(line + "\n" for line in lines))


class CheckLayers(unittest.TestCase):
    def test_a_tree_that_keeps_the_order_passes(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, TREE)
            self.assertEqual(check_layers.check(root), [])

    def test_each_include_up_the_stack_is_reported_with_its_reason(self):
        for path, lines, reason in FAULTS:
            with self.subTest(path=path), tempfile.TemporaryDirectory() as root:
                write(root, {**TREE, path: lines})
                problems = check_layers.check(root)
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(path + ":2: "), problems[0])
                self.assertTrue(problems[0].endswith(": " + reason), problems[0])

    def test_the_command_exits_non_zero_on_a_fault(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, {**TREE, "server/relay/relay.cpp": ['#include "engine/core/loop.h"']})
            self.assertEqual(check_layers.main(["check_layers.py", root]), 1)
            write(root, {"server/relay/relay.cpp": []})
            self.assertEqual(check_layers.main(["check_layers.py", root]), 0)

    def test_links_follow_the_same_order(self):
        cases = [
            ("game/online/profile game_online_profile game/screens game_screens",
             "game/online may not link game/screens"),
            ("game/table/sim game_table_sim engine/display engine_display",
             "display-free code links only engine/core and engine/physics"),
            ("engine/physics engine_physics engine/display engine_display",
             "engine/physics may not link engine/display"),
            ("server/relay relay_server engine/core engine_core", "server/ may not link engine/"),
            ("game/modes/rules game_rules engine engine",
             "display-free code links only engine/core and engine/physics"),
        ]
        for line, reason in cases:
            with self.subTest(line=line):
                problems = check_layers.check_links([line])
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].endswith(": " + reason), problems[0])
        fine = [
            "game/screens game_screens game/online/client game_online_runtime",
            "game/table/sim game_table_sim engine/physics engine_physics",
            "engine engine engine/display engine_display",  # the umbrella target
            "engine/automation engine-demo engine engine",
            "game/shell game_shell_runtime engine engine",
            "server/relay relay_server server asio_standalone",
            "tests/game_screens game_screens_tests game/app game_app",
            "",
        ]
        self.assertEqual(check_layers.check_links(fine), [])
        self.assertEqual(len(check_layers.check_links(["game/table/sim game_table_sim_rules game/modes/rules game_rules"])), 1)


if __name__ == "__main__":
    unittest.main()
