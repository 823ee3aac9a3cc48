package com.vorbel.oskin;

import android.app.Activity;
import zem.test.overlay.FakeOverlay;

/** A fake of the overlay plug-in: it records what it is asked and answers as the test says. */
public class Oskin {
  public interface OnCompletionCallback {
    void onCompletion(boolean isSuccess);
  }

  public interface OnEventCallback {
    void onEvent(String eventName);
  }

  public Oskin() {
    FakeOverlay.constructed();
  }

  public void subscribeToEvents(OnEventCallback callback) {
    FakeOverlay.subscribed(callback);
  }

  public void setOverlaySide(Activity activity, String side) {
    FakeOverlay.record("setOverlaySide(" + FakeOverlay.which(activity) + "," + side + ")");
  }

  public void setOverlayTopPadding(Activity activity, int topPadding) {
    FakeOverlay.record("setOverlayTopPadding(" + FakeOverlay.which(activity) + "," + topPadding + ")");
  }
}
