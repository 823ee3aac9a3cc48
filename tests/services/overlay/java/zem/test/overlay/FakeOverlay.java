package zem.test.overlay;

import android.app.Activity;
import com.vorbel.oskin.Oskin;
import java.util.ArrayList;
import java.util.Collections;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Set;
import zem.android.Player;

/**
 * What the fake plug-in was asked, and how it answers. The test drives it: launches are kept
 * until the test answers them (from a thread of the plug-in's own, or on the test's thread,
 * late, twice or never), or are answered at once, or fail; events are reported to every
 * subscriber from plug-in threads. Calls that run plug-in threads wait for them to finish.
 */
public final class FakeOverlay {
  private FakeOverlay() {}

  private static final Object lock = new Object();
  private static int constructed;
  private static final List<String> calls = new ArrayList<>();
  private static final List<Oskin.OnCompletionCallback> launches = new ArrayList<>();
  private static final List<Oskin.OnEventCallback> subscribers = new ArrayList<>();
  private static int answerAtOnce;  // 0: keep the launch, 1: answer true, 2: answer false
  private static boolean launchFails;

  /** Forgets the calls, launches and subscribers and the answer modes (not the instances made). */
  public static void reset() {
    synchronized (lock) {
      calls.clear();
      launches.clear();
      subscribers.clear();
      answerAtOnce = 0;
      launchFails = false;
    }
  }

  public static int constructedCount() {
    synchronized (lock) {
      return constructed;
    }
  }

  /** The calls so far, joined by ';'. */
  public static String calls() {
    synchronized (lock) {
      return String.join(";", calls);
    }
  }

  public static int launchCount() {
    synchronized (lock) {
      return launches.size();
    }
  }

  public static int subscriberCount() {
    synchronized (lock) {
      return subscribers.size();
    }
  }

  public static int distinctSubscribers() {
    synchronized (lock) {
      Set<Object> seen = Collections.newSetFromMap(new IdentityHashMap<>());
      seen.addAll(subscribers);
      return seen.size();
    }
  }

  /** From now on launches are answered inside launch: 0 no, 1 true, 2 false. */
  public static void answerAtOnce(int mode) {
    synchronized (lock) {
      answerAtOnce = mode;
    }
  }

  /** From now on launch throws. */
  public static void failLaunches(boolean fail) {
    synchronized (lock) {
      launchFails = fail;
    }
  }

  /** Answers launch number index (from 0) from a plug-in thread; "" or what went wrong. */
  public static String answer(int index, boolean isSuccess) throws InterruptedException {
    Oskin.OnCompletionCallback callback = launch(index);
    return onPluginThreads(1, () -> callback.onCompletion(isSuccess));
  }

  /** Answers launch number index on the calling thread. */
  public static void answerHere(int index, boolean isSuccess) {
    launch(index).onCompletion(isSuccess);
  }

  /** Reports an event to every subscriber from a plug-in thread; "" or what went wrong. */
  public static String report(String eventName) throws InterruptedException {
    return reportFromThreads(eventName, 1);
  }

  /** Each of threads plug-in threads reports the event to every subscriber, all at once. */
  public static String reportFromThreads(String eventName, int threads) throws InterruptedException {
    final List<Oskin.OnEventCallback> all;
    synchronized (lock) {
      all = new ArrayList<>(subscribers);
    }
    return onPluginThreads(threads, () -> {
      for (Oskin.OnEventCallback c : all) c.onEvent(eventName);
    });
  }

  // --- from the fake plug-in ----------------------------------------------------------------

  public static void constructed() {
    synchronized (lock) {
      ++constructed;
    }
  }

  public static void record(String call) {
    synchronized (lock) {
      calls.add(call);
    }
  }

  public static String which(Activity activity) {
    return activity == null ? "null" : activity == Player.currentActivity ? "activity" : "another activity";
  }

  public static void subscribed(Oskin.OnEventCallback callback) {
    synchronized (lock) {
      calls.add("subscribeToEvents");
      subscribers.add(callback);
    }
  }

  public static void launched(Oskin.OnCompletionCallback callback) {
    final int mode;
    synchronized (lock) {
      calls.add("launch");
      if (launchFails) throw new IllegalStateException("the overlay cannot launch now");
      launches.add(callback);
      mode = answerAtOnce;
    }
    if (mode != 0) callback.onCompletion(mode == 1);
  }

  private static Oskin.OnCompletionCallback launch(int index) {
    synchronized (lock) {
      return launches.get(index);
    }
  }

  private static String onPluginThreads(int count, Runnable work) throws InterruptedException {
    final List<String> failures = Collections.synchronizedList(new ArrayList<>());
    List<Thread> threads = new ArrayList<>();
    for (int i = 0; i < count; ++i) {
      Thread t = new Thread(() -> {
        try {
          work.run();
        } catch (Throwable e) {
          failures.add(e.getClass().getName() + ": " + e.getMessage());
        }
      }, "oskin-plugin-" + i);
      t.setDaemon(true);
      threads.add(t);
    }
    for (Thread t : threads) t.start();
    for (Thread t : threads) t.join();
    return String.join("; ", failures);
  }
}
