package zem.test.overlay;

import android.app.Activity;
import com.vorbel.oskin.Oskin;

/** The current activity, with the two calls the overlay makes on it. */
public final class FakeActivity extends Activity {
  public void launch(Oskin.OnCompletionCallback callback) {
    FakeOverlay.launched(callback);
  }

  public void hideOskin() {
    FakeOverlay.record("hideOskin");
  }
}
