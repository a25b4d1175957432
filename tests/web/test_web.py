"""The web build in headless Chromium: menus, a shot, the saved record."""

import json
import os
import unittest

from page import Browser, Game, PageTest, serve_directory, stop_serving

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ.get("WEB_BUILD_DIR", os.path.join(HERE, "..", "..", "build-web", "game"))


class WebGame(PageTest):
    @classmethod
    def setUpClass(cls):
        cls.origin, cls.server = serve_directory(BUILD)

    @classmethod
    def tearDownClass(cls):
        stop_serving(cls.server)

    def setUp(self):
        super().setUp()
        self.browser = Browser()  # an empty profile: no saved record yet
        self.addCleanup(self.browser.close)

    def open(self):
        g = Game(self.browser, f"{self.origin}/pool.html?script=1&seed=7&screen=1136x640")
        self.addCleanup(g.close)
        self.watch(g.page)
        return g

    def test_menu_to_eight_ball_the_break_passes_the_turn_to_the_bot(self):
        g = self.open()
        g.run("alert OK")
        g.run("frames 30")
        g.screenshot("menu.png")
        g.run("press offline")
        g.run("frames 60")
        g.run("press eightBall")
        g.run("frames 60")
        d = g.dump()
        self.assertEqual(d["scene"], "gameScene")
        self.assertEqual(d["state"]["currentPlayer"], "user")
        g.screenshot("table.png")
        # The power slider, drawn back and let go: a break that pots nothing,
        # so the turn passes (a firmer one pots a ball now that slow balls
        # bounce off the cushions).
        g.run("touch began 92 300")
        g.run("touch ended 120 300")
        d = g.until(lambda x: x["state"]["currentPlayer"] == "bot", 60 * 20)
        self.assertEqual(d["state"]["currentPlayer"], "bot", "the turn passed after the break")
        g.screenshot("bot-turn.png")
        self.assertEqual(g.errors(), [])

    def test_the_saved_record_survives_a_reload_and_a_damaged_one_falls_back_to_its_backup(self):
        g = self.open()
        g.run("alert OK")
        g.run("press setting")
        g.run("wait 400")
        g.run("press sound")
        self.assertIs(g.dump()["savedData"]["isSoundOn"], False)
        g.storage_settled()  # the save itself hands the file to the browser
        g.reload()
        self.assertIs(g.dump()["savedData"]["isSoundOn"], False, "the change outlived the reload")

        # A torn main file: the backup, the record as it was before the last save, is loaded.
        backup = json.loads(g.page.evaluate("Module.FS.readFile('/data/savedData.json.bak', {encoding: 'utf8'})"))
        g.page.evaluate("Module.FS.writeFile('/data/savedData.json', '{\"isSoundOn\": tr')")
        g.persist()
        g.reload()
        self.assertEqual(g.dump()["savedData"]["isSoundOn"], backup["isSoundOn"])
        self.assertTrue(any("restored from savedData.json.bak" in line for line in g.page.log), g.page.log)


if __name__ == "__main__":
    unittest.main()
