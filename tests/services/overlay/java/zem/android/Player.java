package zem.android;

import android.app.Activity;
import zem.test.overlay.FakeActivity;

/** The engine's player class as the overlay sees it: the activity the game runs in. */
public final class Player {
  private Player() {}

  public static Activity currentActivity = new FakeActivity();
}
